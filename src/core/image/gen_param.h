#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <pugixml.hpp>

namespace corvane::core {

class NumberReader;
class SettingElements;

// Byte offsets of the general-parameter record's fields.
namespace gen_param_layout {
inline constexpr std::size_t Device_IP = 0x028;
inline constexpr std::size_t Subnet_Mask = 0x02C;
inline constexpr std::size_t Gateway = 0x030;
inline constexpr std::size_t DALI_Console_Port = 0x038;
inline constexpr std::size_t DALI2_Position_Count = 0x078;
inline constexpr std::size_t DNS_Server = 0x58C;
inline constexpr std::size_t MQTT_Image_Add = 0x590;
inline constexpr std::size_t DALI_Device_Flags_Add = 0x5FC;
inline constexpr std::size_t DALI2_Rule_Count = 0x628;
inline constexpr std::size_t DALI2_Rules_Add = 0x62C;
inline constexpr std::size_t DALI2_Functions_Add = 0x640;
inline constexpr std::size_t DALI_Option_Flags = 0x764;
inline constexpr std::size_t Checksum = 0x7FC;

inline constexpr std::uint32_t flag_dali_scan_disabled = 1u << 16;
inline constexpr std::uint32_t flag_dali2_enabled = 1u << 17;

// Constants of the layout shared by the whole converter family, written on every compile.
struct FixedWord {
    std::size_t offset;
    std::size_t width;
    std::uint32_t value;
};
inline constexpr std::array<FixedWord, 6> family_words{{
    {0x000, 4, 250000},
    {0x004, 4, 250000},
    {0x008, 4, 0},
    {0x00C, 4, 9600},
    {0x034, 2, 10000},
    {0x036, 2, 10001},
}};
inline constexpr std::size_t family_bytes_offset = 0x1B4;
inline constexpr std::size_t family_bytes_count = 8;
inline constexpr std::uint8_t family_bytes_value = 8;
} // namespace gen_param_layout

// The 2048-byte general-parameter record of bank 1, held in its device layout (TGen_Param:
// the type of the general parameters).
class TGen_Param {
public:
    static constexpr std::size_t size = 2048;
    using Image = std::array<std::uint8_t, size>;

    TGen_Param() { reset(); }

    // Zeroes the record, then writes the fixed values and the reset settings.
    void reset();
    // Takes the device's Ethernet, DNS and DALI settings from the ParGen.xml root element.
    void apply_general_settings(pugi::xml_node root);
    // The same from the root's children already indexed, the numbers read through numbers.
    void apply_general_settings(const SettingElements& root, const NumberReader& numbers);
    void set_dali2_counts(std::uint32_t position_count, std::uint32_t rule_count);
    void set_image_addresses(std::uint32_t mqtt_image, std::uint32_t dali2_rules,
                             std::uint32_t dali2_functions, std::uint32_t dali_device_flags);
    // Computes the checksum and returns the record; this is the whole of bank1.bin.
    const Image& finish();

    const Image& bytes() const { return bytes_; }

    // The sum of bytes 0 .. 0x7FB, the value the checksum field must hold.
    static std::uint32_t checksum_of(const std::uint8_t* record);

private:
    void put_u16(std::size_t offset, std::uint32_t value);
    void put_u32(std::size_t offset, std::uint32_t value);
    Image bytes_{};
};

} // namespace corvane::core
