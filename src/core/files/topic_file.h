#pragma once

#include "core/common/result.h"
#include "core/common/text_util.h"
#include "core/files/table_rows.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// MQTT_Set_Topic.xml, the published and subscribed topics: its names and its one reading,
// which the topic window and the project check take. The compiler walks the rows its own,
// quicker way, with these names and the same flag reading, and is tested against this reading.
namespace corvane::core::topic_file {

inline constexpr const char* file_name = "MQTT_Set_Topic.xml";
// The root the file is written with; any first element is read as the root.
inline constexpr const char* root_name = "MQTT_Set_Topic";
inline constexpr const char* publish_section = "MQTT_Publish";
inline constexpr const char* subscribe_section = "MQTT_Subscribe";

// The attributes of a published topic's row, in the order they are written.
namespace pub {
enum PublishAttribute : std::size_t {
    Topic,
    Retained,
    QoS,
    DataType,
    Dimension,
    Position,
    IPAddress,
    FormatHex,
    InputTemplate,
    Template,
    OnChange,
    OnCMD,
    OnTimer,
    Time,
    Channel,
    Mnemonic,
    count
};
} // namespace pub
inline constexpr std::array<std::string_view, pub::count> publish_attributes = {
    "Topic",     "Retained",  "QoS",           "DataType", "Dimension", "Position",
    "IPAddress", "FormatHex", "InputTemplate", "Template", "OnChange",  "OnCMD",
    "OnTimer",   "Time",      "Channel",       "Mnemonic"};

// The attributes of a subscription's row, in the order they are written.
namespace sub {
enum SubscribeAttribute : std::size_t {
    Topic,
    Retained,
    QoS,
    DataType,
    Dimension,
    Position,
    IPAddress,
    Port,
    EthType,
    InputTemplate,
    FormatHex,
    Template,
    Mnemonic,
    count
};
} // namespace sub
inline constexpr std::array<std::string_view, sub::count> subscribe_attributes = {
    "Topic", "Retained", "QoS",           "DataType",  "Dimension", "Position", "IPAddress",
    "Port",  "EthType",  "InputTemplate", "FormatHex", "Template",  "Mnemonic"};

// The flags of a published topic (Retained, OnChange, OnCMD, OnTimer) are on for "Y" or "y"
// exactly; the window writes "Y" or "N".
inline bool flag_on(const char* text) {
    return text != nullptr && yes_any_case(text);
}
inline bool flag_on(const std::optional<std::string>& text) {
    return text && yes_any_case(*text);
}
// Whether a publish attribute is one of those flags.
inline bool is_flag(std::size_t attribute) {
    return attribute == pub::Retained || attribute == pub::OnChange || attribute == pub::OnCMD ||
           attribute == pub::OnTimer;
}

// The template of a row without one: the value alone. (A Template that is there but empty is
// an empty template.)
inline constexpr std::string_view default_template = "$VALUE$";

// A row's attributes by their index above; std::nullopt for an absent one. A name repeated in
// a broken row counts the first time.
template <std::size_t N> using Row = files::TableRow<N>;
using PublishRow = Row<pub::count>;
using SubscribeRow = Row<sub::count>;

// Every row of both sections, in file order.
struct Reading {
    std::string root_name; // as found, which need not be root_name
    bool has_publish = false;
    bool has_subscribe = false;
    std::vector<PublishRow> publish;
    std::vector<SubscribeRow> subscribe;

    // The compiler's words for the first section that is missing; std::nullopt when both are
    // there. Such a file does not compile, and the window does not take it either.
    std::optional<std::string> missing_section() const;
};

Reading read(pugi::xml_node root);

// Loads the file: std::nullopt when it is absent, a failure when it is there but cannot be read
// or parsed.
Result<std::optional<Reading>> load(const std::filesystem::path& path);

} // namespace corvane::core::topic_file
