#pragma once

#include "core/common/number_parser.h"
#include "core/common/text_util.h"
#include "core/files/dali2_file.h"
#include "core/files/par_gen_file.h"
#include "core/files/topic_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The width of the image field a number is stored in.
enum class FieldWidth : std::uint8_t { u8, u16, u32 };

// A number that the image compiler reads from a project file into a field of an image: a
// decimal integer kept to the field's low bits, or the fallback when the text does not
// convert. Typed values outside the field's range, and texts that do not convert, reach the
// converter as something other than what was typed. The compiler, the windows' checks and the
// project check all read a value through its entry here.
struct NumberField {
    std::string_view file;      // the project file
    std::string_view section{}; // the element whose rows hold the value; empty in ParGen.xml
    std::string_view name;      // the element or attribute
    std::string_view caption;   // how messages name the value
    FieldWidth width = FieldWidth::u32;
    // Stored for an absent value, an empty one, and one that does not convert.
    std::int32_t fallback = 0;
    // Blanks around the text are dropped before it is read.
    bool trimmed = false;
    // A negative number takes the fallback too.
    bool negative_gives_fallback = false;
    // The message of the window check that refuses the value; 0 when no window shows it (a
    // carried or a never-shown field).
    int window_text = 0;

    // The values that reach the converter as typed: 0 up to the field's largest. A 32-bit
    // field ends at the reader's largest integer: a longer number does not convert.
    std::int64_t high() const;
    // Where the value is: the element, or section.attribute for a table row.
    std::string place() const;
};

// The integer the compiler takes from a text, before it is kept to the field's width;
// std::nullopt when the field's fallback is stored instead.
inline std::optional<std::int32_t> converted(const NumberField& field, const char* text) {
    const auto value = field.trimmed ? parse_int(trim(std::string_view(text))) : parse_int(text);
    if (!value || (field.negative_gives_fallback && *value < 0)) return std::nullopt;
    return value;
}

// The low 8, 16 or 32 bits of an integer: what a field of that width holds.
inline std::uint32_t field_bits(FieldWidth width, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    switch (width) {
    case FieldWidth::u8:
        return bits & 0xFFu;
    case FieldWidth::u16:
        return bits & 0xFFFFu;
    case FieldWidth::u32:
        break;
    }
    return bits;
}

// What the compiler stores for a text; nullptr stands for an absent element or attribute.
inline std::uint32_t stored_value(const NumberField& field, const char* text) {
    const auto value = text ? converted(field, text) : std::nullopt;
    return field_bits(field.width, value.value_or(field.fallback));
}

// Whether a typed text reaches the converter as typed. An empty text (after the field's
// trimming) counts as typed: the compiler gives it the field's default on purpose. So does a
// template's placeholder, which the project made from it replaces.
bool arrives_as_typed(const NumberField& field, std::string_view text);

// A value the compiler read other than it was typed, and what it stored.
struct NarrowedValue {
    const NumberField* field;
    int row; // 1 and up in a table, 0 in ParGen.xml
    std::string text;
    std::uint32_t stored;
};

// "Brightness 300 is stored as 44", with the reason.
std::string narrowed_message(const NarrowedValue& value);

// The compiler's reading of the numbers of the table below: the stored value, and, when a list
// is given, a note of every value that does not arrive as typed.
class NumberReader {
public:
    NumberReader() = default;
    explicit NumberReader(std::vector<NarrowedValue>* narrowed) : narrowed_(narrowed) {}

    // What is stored for the text (nullptr: absent); row as the file counts it, 0 outside tables.
    std::uint32_t read(const NumberField& field, const char* text, int row = 0) const {
        const std::uint32_t stored = stored_value(field, text);
        if (narrowed_ && text) note(field, text, row, stored);
        return stored;
    }
    // The same; std::nullopt when the fallback was stored.
    std::optional<std::uint32_t> read_converted(const NumberField& field, const char* text,
                                                int row = 0) const {
        const auto value = text ? converted(field, text) : std::nullopt;
        const std::uint32_t stored = field_bits(field.width, value.value_or(field.fallback));
        if (narrowed_ && text) note(field, text, row, stored);
        if (!value) return std::nullopt;
        return stored;
    }

private:
    void note(const NumberField& field, const char* text, int row, std::uint32_t stored) const;
    std::vector<NarrowedValue>* narrowed_ = nullptr;
};

// Every number of the three banks that is kept to a narrower field or takes a fallback when it
// does not convert. Values the compiler maps on purpose are not here: flags ("1", "Y"), list
// indexes and the texts of drop-down lists.
namespace number_fields {

inline constexpr std::string_view pargen = par_gen_file::file_name;
inline constexpr std::string_view topics = topic_file::file_name;
inline constexpr std::string_view dali2 = dali2_file::file_name;

using W = FieldWidth;

// Bank 2: the broker connection.
inline constexpr NumberField MQTT_Server_Port{.file = pargen,
                                              .name = par::MQTT_Server_Port,
                                              .caption = "Port",
                                              .width = W::u16,
                                              .fallback = 1883,
                                              .window_text = 5020};
inline constexpr NumberField MQTT_Keep_Alive{.file = pargen,
                                             .name = par::MQTT_Keep_Alive,
                                             .caption = "Keep Alive",
                                             .width = W::u16,
                                             .fallback = 0,
                                             .window_text = 5021};
// Never shown in the window.
inline constexpr NumberField MQTT_ASync_Send_Time{.file = pargen,
                                                  .name = par::MQTT_ASync_Send_Time,
                                                  .caption = "Send Time",
                                                  .width = W::u32,
                                                  .fallback = 10};

// Bank 1: the device's own address, an octet each, each with its own default. The gateway and
// the DNS octets are read only while their box is ticked.
constexpr NumberField octet(std::string_view name, std::string_view caption, std::int32_t fallback,
                            int window_text) {
    return {.file = pargen,
            .name = name,
            .caption = caption,
            .width = W::u8,
            .fallback = fallback,
            .window_text = window_text};
}
inline constexpr std::array<NumberField, 4> Ethernet_IP{
    octet(par::Ethernet_IP1, "IP Address 1", 192, 576),
    octet(par::Ethernet_IP2, "IP Address 2", 168, 577),
    octet(par::Ethernet_IP3, "IP Address 3", 0, 578),
    octet(par::Ethernet_IP4, "IP Address 4", 10, 579),
};
inline constexpr std::array<NumberField, 4> Ethernet_SM{
    octet(par::Ethernet_SM1, "SubNet Mask 1", 255, 580),
    octet(par::Ethernet_SM2, "SubNet Mask 2", 255, 581),
    octet(par::Ethernet_SM3, "SubNet Mask 3", 255, 582),
    octet(par::Ethernet_SM4, "SubNet Mask 4", 0, 583),
};
inline constexpr std::array<NumberField, 4> Ethernet_GAT{
    octet(par::Ethernet_GAT1, "Gateway IP 1", 192, 584),
    octet(par::Ethernet_GAT2, "Gateway IP 2", 168, 585),
    octet(par::Ethernet_GAT3, "Gateway IP 3", 0, 586),
    octet(par::Ethernet_GAT4, "Gateway IP 4", 1, 587),
};
inline constexpr std::array<NumberField, 4> Ethernet_DNS{
    octet(par::Ethernet_DNS1, "DNS 1", 8, 588),
    octet(par::Ethernet_DNS2, "DNS 2", 8, 589),
    octet(par::Ethernet_DNS3, "DNS 3", 8, 590),
    octet(par::Ethernet_DNS4, "DNS 4", 8, 591),
};

inline constexpr NumberField NTP_Poll_Time{.file = pargen,
                                           .name = par::NTP_Poll_Time,
                                           .caption = "Poll Time",
                                           .width = W::u32,
                                           .fallback = 1000,
                                           .window_text = 618};
inline constexpr NumberField DALI_CONSOLE_PORT{.file = pargen,
                                               .name = par::DALI_CONSOLE_PORT,
                                               .caption = "DALI Console Port",
                                               .width = W::u16,
                                               .fallback = 10001,
                                               .window_text = 4149};

// Bank 2: the topic tables. Dimension and the subscription's Position are carried fields that
// the window neither shows nor checks; Time is read only for a topic sent on its timer.
inline constexpr NumberField publish_Dimension{
    .file = topics,
    .section = topic_file::publish_section,
    .name = topic_file::publish_attributes[topic_file::pub::Dimension],
    .caption = "Dimension",
    .width = W::u16,
    .fallback = 4};
inline constexpr NumberField publish_Time{.file = topics,
                                          .section = topic_file::publish_section,
                                          .name =
                                              topic_file::publish_attributes[topic_file::pub::Time],
                                          .caption = "Time(ms)",
                                          .width = W::u32,
                                          .fallback = 0,
                                          .trimmed = true,
                                          .window_text = 789};
inline constexpr NumberField subscribe_Dimension{
    .file = topics,
    .section = topic_file::subscribe_section,
    .name = topic_file::subscribe_attributes[topic_file::sub::Dimension],
    .caption = "Dimension",
    .width = W::u32,
    .fallback = 4};
inline constexpr NumberField subscribe_Position{
    .file = topics,
    .section = topic_file::subscribe_section,
    .name = topic_file::subscribe_attributes[topic_file::sub::Position],
    .caption = "Position",
    .width = W::u32,
    .fallback = 0};

// Bank 3: the DALI-2 functions and the enabled rules; each 0 when it does not convert.
constexpr NumberField dali2_number(std::string_view section, std::string_view name,
                                   std::string_view caption, FieldWidth width, int window_text) {
    return {.file = dali2,
            .section = section,
            .name = name,
            .caption = caption,
            .width = width,
            .fallback = 0,
            .window_text = window_text};
}
inline constexpr std::string_view functions = dali2_file::functions_section;
inline constexpr std::string_view rules = dali2_file::rules_section;
constexpr std::string_view function_attribute(dali2_file::fun::FunctionAttribute a) {
    return dali2_file::function_attributes[a];
}
constexpr std::string_view rule_attribute(dali2_file::RuleAttribute a) {
    return dali2_file::rule_attributes[a];
}
inline constexpr NumberField function_Val =
    dali2_number(functions, function_attribute(dali2_file::fun::Val), "Brightness", W::u8, 5022);
inline constexpr NumberField function_Next_Function = dali2_number(
    functions, function_attribute(dali2_file::fun::Next_Function), "Next Function", W::u8, 4952);
inline constexpr NumberField rule_ChannelNumber =
    dali2_number(rules, rule_attribute(dali2_file::ChannelNumber), "Channel Number", W::u8, 4931);
inline constexpr NumberField rule_Instance =
    dali2_number(rules, rule_attribute(dali2_file::Instance), "Instance", W::u8, 4932);
inline constexpr NumberField rule_Command =
    dali2_number(rules, rule_attribute(dali2_file::Command), "Command", W::u8, 4936);
inline constexpr NumberField rule_TimeSend =
    dali2_number(rules, rule_attribute(dali2_file::TimeSend), "Time Send", W::u32, 4933);
inline constexpr NumberField rule_TimeOut =
    dali2_number(rules, rule_attribute(dali2_file::TimeOut), "TimeOut", W::u32, 4934);
// A negative position is stored as 0 and does not count toward the position count.
inline constexpr NumberField rule_Position{.file = dali2,
                                           .section = rules,
                                           .name = rule_attribute(dali2_file::Position),
                                           .caption = "Position",
                                           .width = W::u16,
                                           .fallback = 0,
                                           .negative_gives_fallback = true,
                                           .window_text = 4935};

} // namespace number_fields

// The whole table, in file order.
std::span<const NumberField* const> all_number_fields();

} // namespace corvane::core
