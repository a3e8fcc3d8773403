#include "core/image/dali_image.h"

#include "core/common/number_parser.h"
#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/files/dali2_file.h"
#include "core/files/device_file.h"
#include "core/image/compile_error.h"
#include "core/image/dali_codes.h"
#include "core/image/number_fields.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

namespace layout = dali_layout;

namespace {

// A negative value wraps modulo 2^32, so -1 becomes 4294967295; callers that narrow the result
// afterwards keep its low bits.
std::uint32_t u32_of(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

// The attributes of a rule row the image takes, in the order the rule table writes them;
// Event, which the table does not write, last.
enum RuleField {
    rule_enable,
    rule_device_sensor,
    rule_type,
    rule_channel_number,
    rule_instance,
    rule_command,
    rule_time_send,
    rule_time_out,
    rule_function,
    rule_position,
    rule_num_bytes,
    rule_event,
    rule_field_count
};
constexpr auto& rule_attributes = dali2_file::rule_attributes;
constexpr std::array<std::string_view, rule_field_count> rule_names{
    rule_attributes[dali2_file::Enable],   rule_attributes[dali2_file::DeviceSensor],
    rule_attributes[dali2_file::Type],     rule_attributes[dali2_file::ChannelNumber],
    rule_attributes[dali2_file::Instance], rule_attributes[dali2_file::Command],
    rule_attributes[dali2_file::TimeSend], rule_attributes[dali2_file::TimeOut],
    rule_attributes[dali2_file::Function], rule_attributes[dali2_file::Position],
    rule_attributes[dali2_file::NumBytes], rule_attributes[dali2_file::Event]};
constexpr xml::RowNames rule_row{rule_names};

// The attributes of a function row the image takes, in the order the function table writes
// them.
enum FunctionField {
    fun_function,
    fun_condition,
    fun_value,
    fun_channel,
    fun_val,
    fun_next_function,
    fun_field_count
};
namespace fun = dali2_file::fun;
constexpr auto& function_attributes = dali2_file::function_attributes;
constexpr std::array<std::string_view, fun_field_count> function_names{
    function_attributes[fun::Function], function_attributes[fun::Condition],
    function_attributes[fun::Value],    function_attributes[fun::Channel],
    function_attributes[fun::Val],      function_attributes[fun::Next_Function]};
constexpr xml::RowNames function_row{function_names};

template <typename F> void for_each_row(pugi::xml_node parent, F&& f) {
    xml::for_each_row_element(parent, f);
}

pugi::xml_node required_section(pugi::xml_node dali2_access, const char* name) {
    const pugi::xml_node section = xml::child(dali2_access, name);
    if (!section) throw CompileError(std::string("the element ") + name + " is missing");
    return section;
}

// A rule's function as dali_rule_function reads it: the usual "<number> <name>" in place,
// without measuring the text, any other form by the general reader.
std::uint32_t rule_function_of(const char* text) {
    // text must be non-null and null-terminated. For "12 - Dim" the loop takes 1 and 2, meets the
    // blank at index 2 and returns 12. Eight digits at most are added up, so the sum cannot
    // overflow.
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // Characters below '0' wrap to large values (a blank gives 240, the terminator 208), so
        // one comparison rejects every non-digit and the loop cannot run past the end of the text.
        const auto digit = static_cast<unsigned char>(text[i] - '0');
        if (digit > 9) {
            // A blank only ends a number if a digit came before it; a text that starts with a
            // blank goes to the general reader.
            if (text[i] == ' ' && i > 0) return number;
            break;
        }
        number = number * 10 + digit;
    }
    return dali_rule_function(text);
}

// One to nine plain digits and nothing else; std::nullopt for any other text.
std::optional<std::uint32_t> short_number(std::string_view text) {
    // Nine digits reach 999999999, which fits 32 bits, so the sum needs no overflow check. Empty
    // text is refused here because it would otherwise pass as 0, a valid channel.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : text) {
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

constexpr std::string_view channel_prefix = "DALI Channel ";
constexpr std::string_view group_prefix = "DALI Group ";

// The usual channel forms, a prefix and nothing but a short number after it, which cannot
// hold another prefix; std::nullopt for any other text, which dali_channel_code searches.
std::optional<std::uint32_t> usual_channel_code(std::string_view text) {
    if (text.starts_with(group_prefix)) {
        // Groups are numbered from 1 and follow the 64 channels, so "DALI Group 1" gives 64 and
        // "DALI Group 16" gives 79.
        if (const auto n = short_number(text.substr(group_prefix.size()))) return 63 + *n;
    } else if (text.starts_with(channel_prefix)) {
        return short_number(text.substr(channel_prefix.size()));
    }
    return std::nullopt;
}

} // namespace

// The prefix may stand anywhere in the text, and the order of the searches decides when several
// occur: "DALI Group 3 DALI Channel 5" fails the short form, then matches the channel first and
// gives 5. An unreadable channel number gives 0, an unreadable group number counts as group 1, and
// text with no known target gives 0, the same code as channel 0.
std::uint32_t dali_channel_code(std::string_view text) {
    constexpr std::string_view channel = channel_prefix;
    constexpr std::string_view group = group_prefix;
    if (const auto code = usual_channel_code(text)) return *code;
    if (const auto at = text.find(channel); at != std::string_view::npos) {
        return u32_of(parse_int(text.substr(at + channel.size())).value_or(0));
    }
    if (const auto at = text.find(group); at != std::string_view::npos) {
        return 63 + u32_of(parse_int(text.substr(at + group.size())).value_or(1));
    }
    if (text.find("DALI Broadcast") != std::string_view::npos) return 80;
    return 0;
}

// The event table is asked first, so a text that is both an event name and a number counts as the
// event.
float dali_function_value(std::string_view text) {
    if (const auto code = dali_codes::code_of(dali_codes::Table::value_events, text)) {
        return static_cast<float>(*code);
    }
    return parse_float(text).value_or(1.0f);
}

// A blank is required after the number: "12 - Dim" gives 12, but "12" alone finds no blank in
// either path and gives 0, the entry for no function.
std::uint32_t dali_rule_function(std::string_view text) {
    // The usual form: a short number and a blank straight after it, read without the search.
    std::uint32_t number = 0;
    // The limit of nine characters keeps the sum within 32 bits. A number of nine digits leaves
    // the loop before its blank is seen and is read by the search below.
    for (std::size_t i = 0; i < text.size() && i < 9; ++i) {
        const auto digit = static_cast<unsigned char>(text[i] - '0');
        if (digit > 9) {
            if (text[i] == ' ' && i > 0) return number;
            break;
        }
        number = number * 10 + digit;
    }
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return 0;
    return u32_of(parse_int(trim(text.substr(0, space))).value_or(0));
}

// Needed before the object is filled again: entries beyond the new rows, and function fields whose
// attribute is absent, would otherwise keep their old values.
void DaliImage::reset() {
    rules_.fill(DaliRule{});
    functions_.fill(DaliFunction{});
    device_flags_.fill(0);
}

static_assert(layout::device_count == device_file::device_count);

void DaliImage::read_device_flags(pugi::xml_node root) {
    device_flags_.fill(0);
    const device_file::Reading reading = device_file::read(root);
    for (std::size_t n = 0; n < layout::device_count; ++n) {
        const device_file::Device& device = reading.devices[n];
        std::uint16_t& flags = device_flags_[n];
        if (device.served) flags |= layout::device_enabled;
        if (device.start_break) flags |= layout::device_start_break;
        if (device.min_max_value) flags |= layout::device_min_max_value;
        if (device.recall == device_file::RecallLevel::min_max)
            flags |= layout::device_recall_min_max;
        else if (device.recall == device_file::RecallLevel::old_value)
            flags |= layout::device_recall_old_value;
    }
}

Dali2Counts DaliImage::read_rules(pugi::xml_node dali2_access, const NumberReader& numbers) {
    namespace fields = number_fields;
    const pugi::xml_node section = required_section(dali2_access, dali2_file::rules_section);
    // One pass: the rows are read while they fit, and counted to the end. A table too small for
    // the enabled rows is reported before any fault of a single row, which is kept until then.
    std::size_t enabled_count = 0;
    std::optional<std::string> row_fault;
    std::size_t k = 0;
    std::int64_t max = -1;
    std::size_t row_number = 0;
    for_each_row(section, [&](pugi::xml_node node) {
        ++row_number;
        const xml::RowAttributes row(node, rule_row);
        if (!dali2_file::rule_enabled(row.c_str(rule_enable))) return;
        if (++enabled_count > layout::rule_count || row_fault) return;
        const auto fault = [&](std::string_view what) {
            row_fault = std::string(dali2_file::rules_section) + " row " +
                        std::to_string(row_number) + ": the required attribute " +
                        std::string(what) + " is missing";
        };
        DaliRule rule;
        const char* const device_sensor = row.c_str(rule_device_sensor);
        rule.DeviceSensor = device_sensor && std::strcmp(device_sensor, "Sensor") == 0 ? 1 : 0;
        if (const auto type = row[rule_type]) {
            const auto table = rule.DeviceSensor ? dali_codes::Table::sensor_types
                                                 : dali_codes::Table::device_types;
            rule.Type = static_cast<std::uint8_t>(dali_codes::code_of(table, *type).value_or(0));
        }
        const int at = static_cast<int>(row_number);
        rule.ChannelNumber = static_cast<std::uint8_t>(
            numbers.read(fields::rule_ChannelNumber, row.c_str(rule_channel_number), at));
        rule.Instance = static_cast<std::uint8_t>(
            numbers.read(fields::rule_Instance, row.c_str(rule_instance), at));
        rule.Command = static_cast<std::uint8_t>(
            numbers.read(fields::rule_Command, row.c_str(rule_command), at));
        rule.TimeSend = numbers.read(fields::rule_TimeSend, row.c_str(rule_time_send), at);
        rule.TimeOut = numbers.read(fields::rule_TimeOut, row.c_str(rule_time_out), at);
        const char* const function = row.c_str(rule_function);
        // A position that does not convert, or a negative one, is stored as 0 and not counted.
        if (const auto position =
                numbers.read_converted(fields::rule_Position, row.c_str(rule_position), at)) {
            rule.Position = static_cast<std::uint16_t>(*position);
            max = std::max<std::int64_t>(max, std::int64_t{rule.Position} + 1);
        }
        if (rule.DeviceSensor == 1) {
            const char* const num_bytes = row.c_str(rule_num_bytes);
            if (num_bytes == nullptr) return fault("NumBytes");
            if (parse_int(num_bytes).value_or(0) == 2) rule.Rule_Flags |= 1;
        }
        if (function == nullptr) return fault("Function");
        rule.Function = rule_function_of(function);
        if (const auto event = row[rule_event]) {
            const auto code = dali_codes::code_of(dali_codes::Table::events, *event);
            rule.Event =
                static_cast<std::uint16_t>(code ? *code : u32_of(parse_int(*event).value_or(0)));
        }
        rules_[k++] = rule;
    });
    if (enabled_count > layout::rule_count) {
        throw CompileError(std::to_string(enabled_count) +
                           " enabled DALI-2 rules found; the rule table holds at most " +
                           std::to_string(layout::rule_count));
    }
    if (row_fault) throw CompileError(*row_fault);
    Dali2Counts counts;
    counts.rules = static_cast<std::uint32_t>(k);
    counts.positions = max > 0 ? static_cast<std::uint32_t>(max) : 0;
    return counts;
}

void DaliImage::read_functions(pugi::xml_node dali2_access, const NumberReader& numbers) {
    namespace fields = number_fields;
    const pugi::xml_node section = required_section(dali2_access, dali2_file::functions_section);
    // One pass: the rows are read while they fit, and counted to the end.
    std::size_t count = 0;
    for_each_row(section, [&](pugi::xml_node node) {
        if (++count > layout::function_count - 1) return;
        const xml::RowAttributes row(node, function_row);
        DaliFunction& f = functions_[count]; // entry 0 means "no function"
        if (const auto text = row[fun_function]) {
            f.Function = static_cast<std::uint8_t>(
                dali_codes::code_of(dali_codes::Table::functions, *text).value_or(0));
        }
        if (const auto text = row[fun_condition]) {
            f.Condition = static_cast<std::uint8_t>(
                dali_codes::code_of(dali_codes::Table::conditions, *text).value_or(0));
        }
        const auto value = row[fun_value];
        f.Value = value ? dali_function_value(*value) : 1.0f;
        const auto channel = row[fun_channel];
        if (channel) {
            const auto usual = usual_channel_code(*channel);
            f.Channel = static_cast<std::uint8_t>(usual ? *usual : dali_channel_code(*channel));
        }
        const int at = static_cast<int>(count);
        f.Val =
            static_cast<std::uint8_t>(numbers.read(fields::function_Val, row.c_str(fun_val), at));
        f.Next_Function = static_cast<std::uint8_t>(
            numbers.read(fields::function_Next_Function, row.c_str(fun_next_function), at));
    });
    if (count > layout::function_count - 1) {
        throw CompileError(std::to_string(count) +
                           " DALI-2 functions found; the function table holds at most " +
                           std::to_string(layout::function_count - 1));
    }
}

std::size_t DaliImage::write_image(Bytes& out) const {
    // The image has a fixed size: it is made in place, zeroed first, so the gaps and the
    // reserved fields need no stores.
    const std::size_t start = out.size();
    out.resize(start + layout::image_size, 0);
    // Taken after the resize, which may move the buffer and would leave an earlier pointer
    // dangling.
    std::uint8_t* at = out.data() + start;
    for (const DaliRule& rule : rules_) {
        // A sensor rule with Instance 5, ChannelNumber 2 and all else 0 packs to 5 + 512 + 262144
        // = 262661.
        store_u32(at, rule.packed_input());
        store_u32(at + 4, rule.TimeSend);
        store_u32(at + 8, rule.TimeOut);
        store_u16(at + 12, rule.Position);
        // Byte 15 is skipped and stays 0, which puts Function at offset 16.
        store_u8(at + 14, rule.Command);
        store_u32(at + 16, rule.Function);
        at += layout::rule_size;
    }
    for (const DaliFunction& f : functions_) {
        store_u8(at, f.Next_Function);
        store_u8(at + 1, f.Function);
        store_u8(at + 2, f.Condition);
        // Stores the bit pattern of the float, not its rounded value: 1.0 goes out as 0x3F800000.
        store_u32(at + 4, std::bit_cast<std::uint32_t>(f.Value));
        store_u8(at + 8, f.Channel);
        store_u8(at + 9, f.Val);
        at += layout::function_size;
    }
    // Skips a zero word after the function table, so the flags start at 8196; 81 entries of two
    // bytes then end exactly at 8358.
    at += 4;
    for (std::uint16_t flags : device_flags_) {
        store_u16(at, flags);
        at += 2;
    }
    return layout::image_size;
}

} // namespace corvane::core
