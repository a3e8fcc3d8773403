#pragma once

#include "core/common/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// DALI_Access.xml, the device selection: its names and its one reading, which the DALI window,
// the compiler and the project check all take.
namespace corvane::core::device_file {

inline constexpr const char* file_name = "DALI_Access.xml";
// The root the file is written with; any first element is read as the root.
inline constexpr const char* root_name = "DALI_Access";

inline constexpr int device_count = 64;
inline constexpr std::string_view device_prefix = "DALI_ID_DEVICE_";

// The elements of a device, by the suffix after "DALI_ID_DEVICE_<n>".
enum class DeviceElement : std::uint8_t { enable, dimming_mode, min_max_value, recall_level };
inline constexpr std::size_t element_kinds = 4;
inline constexpr std::array<std::string_view, element_kinds> suffixes = {
    "", "_DIMMING_MODE", "_MIN_MAN_VALUE", "_RECALL_LEVEL"};

struct DeviceElementName {
    int device;
    DeviceElement element;
};

// The device and element a child's name stands for: "DALI_ID_DEVICE_", the short address 0 to
// 63 without leading zeros, then one of the suffixes. std::nullopt for any other name.
inline std::optional<DeviceElementName> device_element(std::string_view name) {
    if (!name.starts_with(device_prefix)) return std::nullopt;
    name.remove_prefix(device_prefix.size());
    std::size_t digits = 0;
    int n = 0;
    while (digits < name.size() && digits < 2 && name[digits] >= '0' && name[digits] <= '9') {
        n = n * 10 + (name[digits] - '0');
        ++digits;
    }
    if (digits == 0 || (digits == 2 && name[0] == '0') || n >= device_count) return std::nullopt;
    const std::string_view suffix = name.substr(digits);
    for (std::size_t kind = 0; kind < element_kinds; ++kind) {
        if (suffix == suffixes[kind]) return DeviceElementName{n, static_cast<DeviceElement>(kind)};
    }
    return std::nullopt;
}

// The element's name for a device: "DALI_ID_DEVICE_5_MIN_MAN_VALUE".
std::string element_name(int device, DeviceElement element);

// The texts that switch a device's options on; each is compared exactly, blanks and case
// included. Enable and Min-Max Value are on for "1" (and written "1" or "0").
inline constexpr std::string_view on_text = "1";
inline constexpr std::string_view start_break_text = "Start Break";
inline constexpr std::string_view recall_min_max_text = "Recall Min-Max Level for Switch";
inline constexpr std::string_view recall_old_value_text = "Recall Old Value Level for Switch";

enum class RecallLevel : std::uint8_t { none, min_max, old_value };

// What the file says of one device; a missing element leaves its option off.
struct Device {
    bool served = false;
    bool start_break = false;
    bool min_max_value = false;
    RecallLevel recall = RecallLevel::none;
    bool operator==(const Device&) const = default;
};

struct Reading {
    std::string root_name; // as found, which need not be root_name
    std::array<Device, device_count> devices{};
};

// Reads the devices from the root's children in one pass; the first element of each name counts.
Reading read(pugi::xml_node root);

// Loads the file: std::nullopt when it is absent, a failure when it is there but cannot be read
// or parsed.
Result<std::optional<Reading>> load(const std::filesystem::path& path);

} // namespace corvane::core::device_file
