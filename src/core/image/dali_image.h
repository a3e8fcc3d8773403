#pragma once

#include "core/image/byte_buffer.h"

#include <array>
#include <cstdint>

#include <pugixml.hpp>

namespace corvane::core {

class NumberReader;

namespace dali_layout {
inline constexpr std::size_t rule_count = 256;
inline constexpr std::size_t rule_size = 20;
inline constexpr std::size_t function_count = 256; // entry 0 is reserved for "no function"
inline constexpr std::size_t function_size = 12;
inline constexpr std::size_t functions_offset = rule_count * rule_size; // 5120
inline constexpr std::size_t device_flags_offset =
    functions_offset + function_count * function_size; // 8192
inline constexpr std::size_t device_flag_entries = 81; // 64 short addresses, then 17 unused
inline constexpr std::size_t device_count = 64;
inline constexpr std::size_t image_size = device_flags_offset + 4 + 2 * device_flag_entries; // 8358

inline constexpr std::uint16_t device_enabled = 0x8000;
inline constexpr std::uint16_t device_start_break = 0x0001;
inline constexpr std::uint16_t device_min_max_value = 0x0004;
inline constexpr std::uint16_t device_recall_min_max = 0x0008;
inline constexpr std::uint16_t device_recall_old_value = 0x0010;
} // namespace dali_layout

// One enabled DALI-2 input rule.
struct DaliRule {
    std::uint8_t Instance = 0;
    std::uint8_t ChannelNumber = 0;
    std::uint8_t Type = 0;
    std::uint8_t DeviceSensor = 0;
    std::uint16_t Event = 0;
    std::uint8_t Rule_Flags = 0;
    std::uint32_t TimeSend = 0;
    std::uint32_t TimeOut = 0;
    std::uint16_t Position = 0;
    std::uint8_t Command = 0;
    std::uint32_t Function = 0;

    // The fields are added, not masked, so an out-of-range value carries into the next field
    // exactly as the firmware's own packing does.
    std::uint32_t packed_input() const {
        return Instance + (std::uint32_t{ChannelNumber} << 8) + (std::uint32_t{Type} << 14) +
               (std::uint32_t{DeviceSensor} << 18) + (std::uint32_t{Event} << 19) +
               (std::uint32_t{Rule_Flags} << 29);
    }
};

// One DALI-2 function: an operation on a target when a condition on the input holds.
struct DaliFunction {
    std::uint8_t Next_Function = 0;
    std::uint8_t Function = 0;
    std::uint8_t Condition = 0;
    float Value = 0.0f;
    std::uint8_t Channel = 0;
    std::uint8_t Val = 0;
};

// Counts the general-parameter record takes from the rule table.
struct Dali2Counts {
    std::uint32_t rules = 0;
    std::uint32_t positions = 0;
};

// The DALI image of bank 3: rule table, function table and device-flag table.
class DaliImage {
public:
    DaliImage() { reset(); }

    void reset();
    // Device flags from the DALI_Access.xml root element.
    void read_device_flags(pugi::xml_node root);
    // Rules from the DALI2_Access element; throws CompileError when a required element or
    // attribute is missing or the rules do not fit the table.
    Dali2Counts read_rules(pugi::xml_node dali2_access, const NumberReader& numbers);
    // Functions from the DALI2_Access element, from entry 1 on.
    void read_functions(pugi::xml_node dali2_access, const NumberReader& numbers);
    // Appends the 8358-byte image to out; returns its length.
    std::size_t write_image(Bytes& out) const;

    const std::array<DaliRule, dali_layout::rule_count>& rules() const { return rules_; }
    const std::array<DaliFunction, dali_layout::function_count>& functions() const {
        return functions_;
    }
    const std::array<std::uint16_t, dali_layout::device_flag_entries>& device_flags() const {
        return device_flags_;
    }

private:
    std::array<DaliRule, dali_layout::rule_count> rules_{};
    std::array<DaliFunction, dali_layout::function_count> functions_{};
    std::array<std::uint16_t, dali_layout::device_flag_entries> device_flags_{};
};

// Target code of a function's Channel text: a channel 0..63, a group 64..79, broadcast 80.
std::uint32_t dali_channel_code(std::string_view text);
// A function's Value: an input event's code, else a number with "," or "." as separator,
// else 1.0.
float dali_function_value(std::string_view text);
// The function number of a rule's Function text ("3 - Mnemonic" gives 3).
std::uint32_t dali_rule_function(std::string_view text);

} // namespace corvane::core
