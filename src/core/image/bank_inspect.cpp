#include "core/image/bank_inspect.h"

#include "core/image/byte_buffer.h"
#include "core/image/dali_codes.h"
#include "core/image/dali_image.h"
#include "core/image/gen_param.h"
#include "core/image/inspect_support.h"
#include "core/image/memory_map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>

namespace corvane::core {

using namespace inspect_detail;
using Format = InspectNode::Format;

namespace inspect_detail {

void Warnings::attach_to(InspectNode& tree) const {
    if (list_.empty()) return;
    InspectNode& warnings = tree.add("warnings", InspectNode::array());
    for (const std::string& message : list_)
        warnings.push(InspectNode::text(message));
}

InspectNode flag_node(std::uint32_t value, std::span<const FlagName> names, Format format) {
    std::vector<std::string> set;
    std::uint32_t unnamed = value;
    for (const FlagName& flag : names) {
        if (value & flag.mask) set.emplace_back(flag.name);
        unnamed &= ~flag.mask;
    }
    if (unnamed != 0) set.push_back("unknown bits " + format_integer(unnamed, format));
    return InspectNode::flags(value, std::move(set), format);
}

std::string hex32(std::uint32_t value) {
    return format_integer(value, Format::hex32);
}

} // namespace inspect_detail

namespace {

std::string size_error(int bank, std::size_t expected, std::size_t actual) {
    return "bank " + std::to_string(bank) + " must be exactly " + std::to_string(expected) +
           " bytes; this file has " + std::to_string(actual);
}

InspectNode header(int bank, std::size_t size) {
    InspectNode tree = InspectNode::object();
    tree.add("bank", InspectNode::integer(bank));
    tree.add("size", InspectNode::integer(static_cast<std::int64_t>(size)));
    return tree;
}

// ---- bank 1 ------------------------------------------------------------------------------

namespace gp = gen_param_layout;

std::string dotted(const std::uint8_t* at) {
    return std::to_string(at[0]) + "." + std::to_string(at[1]) + "." + std::to_string(at[2]) + "." +
           std::to_string(at[3]);
}

std::string offset_key(std::size_t offset) {
    char key[24];
    std::snprintf(key, sizeof key, "0x%03zX", offset);
    return key;
}

// The bytes the record gives a meaning to; every other byte is written as 0.
struct Span {
    std::size_t offset;
    std::size_t width;
};
constexpr std::array<Span, 13> bank1_fields{{
    {0x000, 0x010},
    {gp::Device_IP, 12}, // with Subnet_Mask and Gateway
    {0x034, 4},
    {gp::DALI_Console_Port, 2},
    {gp::DALI2_Position_Count, 4},
    {gp::family_bytes_offset, gp::family_bytes_count},
    {gp::DNS_Server, 4},
    {gp::MQTT_Image_Add, 4},
    {gp::DALI_Device_Flags_Add, 4},
    {gp::DALI2_Rule_Count, 8}, // with DALI2_Rules_Add
    {gp::DALI2_Functions_Add, 4},
    {gp::DALI_Option_Flags, 4},
    {gp::Checksum, 4},
}};

void warn_unlisted_bytes(const std::uint8_t* record, Warnings& warnings) {
    std::array<bool, TGen_Param::size> listed{};
    for (const Span& field : bank1_fields) {
        std::fill_n(listed.begin() + field.offset, field.width, true);
    }
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] || record[i] == 0) continue;
        if (count++ == 0) first = i;
    }
    if (count > 0) {
        warnings.add(std::to_string(count) + " byte(s) outside the known fields are not 0, the " +
                     "first at " + offset_key(first));
    }
}

void add_address(InspectNode& tree, Warnings& warnings, const std::uint8_t* record,
                 const char* name, std::size_t offset, std::uint32_t expected) {
    const std::uint32_t value = load_u32(record + offset);
    tree.add(name, InspectNode::integer(value, Format::hex32));
    if (value != expected) {
        warnings.add(std::string(name) + " is " + hex32(value) + "; the image lies at " +
                     hex32(expected));
    }
}

InspectNode family_constants(const std::uint8_t* record, Warnings& warnings) {
    InspectNode family = InspectNode::object();
    for (const auto& word : gp::family_words) {
        const std::uint32_t value =
            word.width == 2 ? load_u16(record + word.offset) : load_u32(record + word.offset);
        family.add(offset_key(word.offset), InspectNode::integer(value));
        if (value != word.value) {
            warnings.add("the family constant at " + offset_key(word.offset) + " is " +
                         std::to_string(value) + ", not " + std::to_string(word.value));
        }
    }
    InspectNode& bytes = family.add(offset_key(gp::family_bytes_offset), InspectNode::array());
    bool all_expected = true;
    for (std::size_t i = 0; i < gp::family_bytes_count; ++i) {
        const std::uint8_t value = record[gp::family_bytes_offset + i];
        bytes.push(InspectNode::integer(value));
        all_expected = all_expected && value == gp::family_bytes_value;
    }
    if (!all_expected) {
        warnings.add("the family bytes at " + offset_key(gp::family_bytes_offset) +
                     " are not all " + std::to_string(gp::family_bytes_value));
    }
    return family;
}

// ---- bank 3 ------------------------------------------------------------------------------

namespace dl = dali_layout;

bool all_zero(const std::uint8_t* at, std::size_t count) {
    return std::all_of(at, at + count, [](std::uint8_t b) { return b == 0; });
}

// Entries first .. count-1 that hold anything: one past the last non-zero entry.
std::size_t used_entries(const std::uint8_t* table, std::size_t count, std::size_t entry_size) {
    while (count > 0 && all_zero(table + (count - 1) * entry_size, entry_size))
        --count;
    return count;
}

std::optional<std::string> name_in(std::span<const dali_codes::Entry> table, std::uint32_t code) {
    const auto name = dali_codes::name_of(table, code);
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// The stored float as the shortest decimal that reads back to it, so 0.1 shows as 0.1.
double float_value(std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

std::optional<std::string> function_target(std::uint32_t channel) {
    if (channel < 64) return "DALI Channel " + std::to_string(channel);
    if (channel < 80) return "DALI Group " + std::to_string(channel - 63);
    if (channel == 80) return std::string("DALI Broadcast");
    return std::nullopt;
}

constexpr std::array<FlagName, 1> rule_flag_names{{{1u, "NumBytes 2"}}};

constexpr std::array<FlagName, 5> device_flag_names{{
    {dl::device_enabled, "enabled"},
    {dl::device_start_break, "start break"},
    {dl::device_min_max_value, "min-max value"},
    {dl::device_recall_min_max, "recall min-max"},
    {dl::device_recall_old_value, "recall old value"},
}};

InspectNode rule_node(const std::uint8_t* at, std::size_t entry, Warnings& warnings) {
    const std::uint32_t packed = load_u32(at);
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
    if (at[15] != 0) warnings.add(where + ": the reserved byte 15 is not 0");
    if (function >= dl::function_count) {
        warnings.add(where + ": Function " + std::to_string(function) +
                     " lies beyond the function table");
    }
    return rule;
}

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

InspectNode rule_table(const std::uint8_t* image, const InspectOptions& options, InspectNode& tree,
                       Warnings& warnings) {
    const std::size_t used = used_entries(image, dl::rule_count, dl::rule_size);
    std::size_t count = used;
    if (options.dali2_rule_count) {
        count = std::min<std::size_t>(*options.dali2_rule_count, dl::rule_count);
        if (*options.dali2_rule_count > dl::rule_count) {
            warnings.add("DALI2_Rule_Count " + std::to_string(*options.dali2_rule_count) +
                         " exceeds the " + std::to_string(dl::rule_count) +
                         " entries of the rule table");
        }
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
        const std::uint32_t flags = load_u16(table + 4 + 2 * n);
        if (flags == 0) continue;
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

InspectResult inspect_bank1(std::span<const std::uint8_t> bytes, const InspectOptions&) {
    return decode_guarded([&] {
        if (bytes.size() != TGen_Param::size) {
            throw InspectError(size_error(1, TGen_Param::size, bytes.size()));
        }
        const std::uint8_t* record = bytes.data();
        const std::uint32_t stored = load_u32(record + gp::Checksum);
        const std::uint32_t computed = TGen_Param::checksum_of(record);
        if (stored != computed) {
            throw InspectError("Checksum: the record stores " + hex32(stored) +
                               " but its bytes add up to " + hex32(computed));
        }

        Warnings warnings;
        InspectNode tree = header(1, bytes.size());
        tree.add("Device_IP", InspectNode::text(dotted(record + gp::Device_IP)));
        tree.add("Subnet_Mask", InspectNode::text(dotted(record + gp::Subnet_Mask)));
        tree.add("Gateway", InspectNode::text(dotted(record + gp::Gateway)));
        tree.add("DNS_Server", InspectNode::text(dotted(record + gp::DNS_Server)));
        tree.add("DALI_Console_Port",
                 InspectNode::integer(load_u16(record + gp::DALI_Console_Port)));
        constexpr std::array<FlagName, 2> option_names{{
            {gp::flag_dali_scan_disabled, "DALI scan disabled"},
            {gp::flag_dali2_enabled, "DALI-2 enabled"},
        }};
        tree.add("DALI_Option_Flags",
                 flag_node(load_u32(record + gp::DALI_Option_Flags), option_names, Format::hex32));
        tree.add("DALI2_Position_Count",
                 InspectNode::integer(load_u32(record + gp::DALI2_Position_Count)));
        tree.add("DALI2_Rule_Count", InspectNode::integer(load_u32(record + gp::DALI2_Rule_Count)));
        add_address(tree, warnings, record, "MQTT_Image_Add", gp::MQTT_Image_Add,
                    memory_map::mqtt_image_address);
        add_address(tree, warnings, record, "DALI2_Rules_Add", gp::DALI2_Rules_Add,
                    memory_map::dali2_rules_address);
        add_address(tree, warnings, record, "DALI2_Functions_Add", gp::DALI2_Functions_Add,
                    memory_map::dali2_functions_address);
        add_address(tree, warnings, record, "DALI_Device_Flags_Add", gp::DALI_Device_Flags_Add,
                    memory_map::dali_device_flags_address);
        tree.add("family_constants", family_constants(record, warnings));
        InspectNode& checksum = tree.add("Checksum", InspectNode::object());
        checksum.add("stored", InspectNode::integer(stored, Format::hex32));
        checksum.add("computed", InspectNode::integer(computed, Format::hex32));
        checksum.add("valid", InspectNode::boolean(true));
        warn_unlisted_bytes(record, warnings);
        warnings.attach_to(tree);
        return tree;
    });
}

InspectResult inspect_bank3(std::span<const std::uint8_t> bytes, const InspectOptions& options) {
    return decode_guarded([&] {
        if (bytes.size() != dl::image_size) {
            throw InspectError(size_error(3, dl::image_size, bytes.size()));
        }
        Warnings warnings;
        InspectNode tree = header(3, bytes.size());
        InspectNode rules = rule_table(bytes.data(), options, tree, warnings);
        tree.add("rules", std::move(rules));
        tree.add("functions", function_table(bytes.data(), warnings));
        tree.add("devices", device_table(bytes.data(), warnings));
        warnings.attach_to(tree);
        return tree;
    });
}

InspectResult inspect_bank(int bank, std::span<const std::uint8_t> bytes,
                           const InspectOptions& options) {
    switch (bank) {
    case 1:
        return inspect_bank1(bytes, options);
    case 2:
        return inspect_bank2(bytes, options);
    case 3:
        return inspect_bank3(bytes, options);
    default:
        break;
    }
    return Failure::because("there is no bank " + std::to_string(bank) +
                            "; the banks are 1, 2 and 3");
}

std::optional<int> bank_of_file_name(std::string_view file_name) {
    if (const auto slash = file_name.find_last_of("/\\"); slash != std::string_view::npos) {
        file_name.remove_prefix(slash + 1);
    }
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::optional<int> bank;
    for (std::size_t at = 0; at + 5 <= file_name.size(); ++at) {
        constexpr std::string_view word = "bank";
        bool matches = true;
        for (std::size_t i = 0; i < word.size() && matches; ++i) {
            matches = lower(file_name[at + i]) == word[i];
        }
        if (!matches || !is_digit(file_name[at + 4])) continue;
        std::size_t end = at + 4;
        while (end < file_name.size() && is_digit(file_name[end]))
            ++end;
        const std::string_view number = file_name.substr(at + 4, end - at - 4);
        if (number.size() != 1 || number[0] < '1' || number[0] > '3') return std::nullopt;
        const int found = number[0] - '0';
        if (bank && *bank != found) return std::nullopt;
        bank = found;
    }
    return bank;
}

} // namespace corvane::core
