// Decoding of bank 3, the DALI image: the rule, function and device-flag tables.

#include "core/image/bank_inspect.h"

#include "core/image/byte_buffer.h"
#include "core/image/dali_codes.h"
#include "core/image/dali_image.h"
#include "core/image/inspect_support.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

namespace corvane::core {

using namespace inspect_detail;
using Format = InspectNode::Format;

namespace {

namespace dl = dali_layout;

bool all_zero(const std::uint8_t* at, std::size_t count) {
    return std::all_of(at, at + count, [](std::uint8_t b) { return b == 0; });
}

// Entries first .. count-1 that hold anything: one past the last non-zero entry.
std::size_t used_entries(const std::uint8_t* table, std::size_t count, std::size_t entry_size) {
    // Scans backwards and stops at the first entry with a non-zero byte, so zero entries in
    // between still count: with only entries 0 and 4 filled the result is 5. A table of zeros
    // gives 0.
    while (count > 0 && all_zero(table + (count - 1) * entry_size, entry_size))
        --count;
    return count;
}

// A code without a name gives an empty optional, so the caller can still show the bare number.
std::optional<std::string> name_in(std::span<const dali_codes::Entry> table, std::uint32_t code) {
    const auto name = dali_codes::name_of(table, code);
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// The stored float as the shortest decimal that reads back to it, so 0.1 shows as 0.1.
double float_value(std::uint32_t bits) {
    // Widening the float directly would show 0.1 as 0.10000000149011612. Writing it as the
    // shortest float text and reading that back as a double drops the extra digits.
    const float value = std::bit_cast<float>(bits);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // Starts as the widened value, which remains the result if the text cannot be read back.
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

// Reverses dali_channel_code: 64 is group 1, 79 is group 16 and 80 is broadcast. Codes from 81 on
// have no name.
std::optional<std::string> function_target(std::uint32_t channel) {
    if (channel < 64) return "DALI Channel " + std::to_string(channel);
    if (channel < 80) return "DALI Group " + std::to_string(channel - 63);
    if (channel == 80) return std::string("DALI Broadcast");
    return std::nullopt;
}

// Bit 0 is the one read_rules sets when NumBytes is 2.
constexpr std::array<FlagName, 1> rule_flag_names{{{1u, "NumBytes 2"}}};

constexpr std::array<FlagName, 5> device_flag_names{{
    {dl::device_enabled, "enabled"},
    {dl::device_start_break, "start break"},
    {dl::device_min_max_value, "min-max value"},
    {dl::device_recall_min_max, "recall min-max"},
    {dl::device_recall_old_value, "recall old value"},
}};

// Decodes one entry of 20 bytes by masking the packed word. Since packed_input adds its fields
// without masking, a field that overflowed cannot be recovered: ChannelNumber 64 shows as channel
// 0 with Type raised by 1. The raw word is therefore listed as well.
InspectNode rule_node(const std::uint8_t* at, std::size_t entry, Warnings& warnings) {
    const std::uint32_t packed = load_u32(at);
    // This bit lies between Type in bits 14 to 17 and Event in bits 19 to 28, and it selects the
    // table that names the type.
    const std::uint32_t device_sensor = (packed >> 18) & 0x1;
    const std::uint32_t type = (packed >> 14) & 0xF;
    const std::uint32_t event = (packed >> 19) & 0x3FF;
    const auto types = device_sensor ? dali_codes::sensor_types() : dali_codes::device_types();

    InspectNode rule = InspectNode::object();
    rule.add("entry", InspectNode::integer(static_cast<std::int64_t>(entry)));
    rule.add("Packed_Input", InspectNode::integer(packed, Format::hex32));
    rule.add("Instance", InspectNode::integer(packed & 0xFF));
    rule.add("ChannelNumber", InspectNode::integer((packed >> 8) & 0x3F));
    rule.add("DeviceSensor", InspectNode::code(device_sensor, device_sensor ? "Sensor" : "Device"));
    rule.add("Type", InspectNode::code(type, name_in(types, type)));
    // Events are input-device events; a control-gear rule's event is a plain number.
    rule.add("Event", device_sensor ? InspectNode::code(event, name_in(dali_codes::events(), event))
                                    : InspectNode::integer(event));
    rule.add("Rule_Flags", flag_node(packed >> 29, rule_flag_names, Format::hex8));
    rule.add("TimeSend", InspectNode::integer(load_u32(at + 4)));
    rule.add("TimeOut", InspectNode::integer(load_u32(at + 8)));
    rule.add("Position", InspectNode::integer(load_u16(at + 12)));
    rule.add("Command", InspectNode::integer(at[14]));
    const std::uint32_t function = load_u32(at + 16);
    rule.add("Function", InspectNode::integer(function));

    const std::string where = "rule entry " + std::to_string(entry);
    // write_image leaves this byte 0, so another value means the bytes were not laid out by it.
    if (at[15] != 0) warnings.add(where + ": the reserved byte 15 is not 0");
    // Function is stored in 32 bits but the table has entries 0 to 255 only. The number is still
    // shown in the node; the warning is added beside it.
    if (function >= dl::function_count) {
        warnings.add(where + ": Function " + std::to_string(function) +
                     " lies beyond the function table");
    }
    return rule;
}

// Decodes one entry of 12 bytes at the offsets write_image uses. Unknown codes stay as numbers,
// and non-zero gap bytes give a warning, not an error.
InspectNode function_node(const std::uint8_t* at, std::size_t entry, Warnings& warnings) {
    InspectNode function = InspectNode::object();
    function.add("entry", InspectNode::integer(static_cast<std::int64_t>(entry)));
    function.add("Next_Function", InspectNode::integer(at[0]));
    function.add("Function", InspectNode::code(at[1], name_in(dali_codes::functions(), at[1])));
    function.add("Condition", InspectNode::code(at[2], name_in(dali_codes::conditions(), at[2])));
    function.add("Value", InspectNode::real(float_value(load_u32(at + 4))));
    function.add("Channel", InspectNode::code(at[8], function_target(at[8])));
    function.add("Val", InspectNode::integer(at[9]));
    if (at[3] != 0 || at[10] != 0 || at[11] != 0) {
        warnings.add("function entry " + std::to_string(entry) +
                     ": the reserved bytes 3, 10 and 11 are not all 0");
    }
    return function;
}

// Adds the count and its origin to the tree itself but returns the rules for the caller to attach.
// A count given in the options wins over the one found by scanning, and the two are compared.
InspectNode rule_table(const std::uint8_t* image, const InspectOptions& options, InspectNode& tree,
                       Warnings& warnings) {
    const std::size_t used = used_entries(image, dl::rule_count, dl::rule_size);
    std::size_t count = used;
    if (options.dali2_rule_count) {
        // Limited to the table size so the loop below stays inside the image: a count of 300 gives
        // a warning and 256 rules.
        count = std::min<std::size_t>(*options.dali2_rule_count, dl::rule_count);
        if (*options.dali2_rule_count > dl::rule_count) {
            warnings.add("DALI2_Rule_Count " + std::to_string(*options.dali2_rule_count) +
                         " exceeds the " + std::to_string(dl::rule_count) +
                         " entries of the rule table");
        }
        // Only a given count can be smaller than the used entries. used is at least 1 here, so
        // used - 1 cannot wrap.
        if (used > count) {
            warnings.add("rule entry " + std::to_string(used - 1) +
                         " is not 0 but lies beyond DALI2_Rule_Count " + std::to_string(count));
        }
    }
    tree.add("rule_count", InspectNode::integer(static_cast<std::int64_t>(count)));
    tree.add("rule_count_from",
             InspectNode::text(options.dali2_rule_count ? "DALI2_Rule_Count of bank 1"
                                                        : "last non-zero rule entry"));
    InspectNode rules = InspectNode::array();
    // Entries below the count are listed even when they are all zero, so positions in the array
    // match entry numbers.
    for (std::size_t k = 0; k < count; ++k) {
        rules.push(rule_node(image + k * dl::rule_size, k, warnings));
    }
    return rules;
}

InspectNode function_table(const std::uint8_t* image, Warnings& warnings) {
    const std::uint8_t* table = image + dl::functions_offset;
    if (!all_zero(table, dl::function_size)) {
        warnings.add("function entry 0 is reserved for \"no function\" but is not 0");
    }
    InspectNode functions = InspectNode::array();
    const std::size_t used = used_entries(table, dl::function_count, dl::function_size);
    // Starts at 1 because entry 0 is reserved; a filled entry 0 gives the warning above but is not
    // listed. If used is 0 or 1 the array stays empty.
    for (std::size_t n = 1; n < used; ++n) {
        functions.push(function_node(table + n * dl::function_size, n, warnings));
    }
    return functions;
}

InspectNode device_table(const std::uint8_t* image, Warnings& warnings) {
    const std::uint8_t* table = image + dl::device_flags_offset;
    if (load_u32(table) != 0) {
        warnings.add("the word before the device flags is " + hex32(load_u32(table)) + ", not 0");
    }
    InspectNode devices = InspectNode::array();
    for (std::size_t n = 0; n < dl::device_flag_entries; ++n) {
        // The 4 skips the word checked above, so entry 0 is read at image offset 8196.
        const std::uint32_t flags = load_u16(table + 4 + 2 * n);
        // Devices without flags are left out, so each listed one carries its short address instead
        // of relying on its place in the array.
        if (flags == 0) continue;
        // Entries 64 to 80 exist in the image but belong to no device, so a non-zero one is only
        // reported.
        if (n >= dl::device_count) {
            warnings.add("device-flag entry " + std::to_string(n) + " is " +
                         format_integer(flags, Format::hex16) +
                         "; only entries 0 to 63 belong to short addresses");
            continue;
        }
        InspectNode& device = devices.push(InspectNode::object());
        device.add("short_address", InspectNode::integer(static_cast<std::int64_t>(n)));
        device.add("flags", flag_node(flags, device_flag_names, Format::hex16));
    }
    return devices;
}

} // namespace

InspectResult inspect_bank3(std::span<const std::uint8_t> bytes, const InspectOptions& options) {
    return decode_guarded([&] {
        // Checked before any table is touched: the decoders read at fixed offsets through a bare
        // pointer and do no bounds checks of their own.
        if (bytes.size() != dl::image_size) {
            throw InspectError(bank_size_error(3, dl::image_size, bytes.size()));
        }
        Warnings warnings;
        InspectNode tree = bank_header(3, bytes.size());
        // Kept in a local first because rule_table also adds its own fields to the tree.
        InspectNode rules = rule_table(bytes.data(), options, tree, warnings);
        tree.add("rules", std::move(rules));
        tree.add("functions", function_table(bytes.data(), warnings));
        tree.add("devices", device_table(bytes.data(), warnings));
        // Comes after the last table, so that the warnings of all three decoders are included.
        warnings.attach_to(tree);
        return tree;
    });
}

} // namespace corvane::core
