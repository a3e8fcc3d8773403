// Decoding of bank 1, the general-parameter record: its checksum must match, and every
// byte outside the known fields is expected to be 0.

#include "core/image/bank_inspect.h"

#include "core/image/byte_buffer.h"
#include "core/image/gen_param.h"
#include "core/image/inspect_support.h"
#include "core/image/memory_map.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace corvane::core {

using namespace inspect_detail;
using Format = InspectNode::Format;

namespace {

namespace gp = gen_param_layout;

std::string dotted(const std::uint8_t* at) {
    return std::to_string(at[0]) + "." + std::to_string(at[1]) + "." + std::to_string(at[2]) + "." +
           std::to_string(at[3]);
}

// Pads to three hex digits, so 0x34 gives "0x034" and keys look alike in the tree and in the
// warnings. Even a 64-bit offset needs just 19 characters with its zero, within the 24 of the
// buffer.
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
// Has to follow the offsets that TGen_Param writes: a field added there but not here would be
// reported as an unknown byte whenever it is not 0. The first entry covers the four 4-byte family
// words, and the one at 0x034 the two 2-byte ones.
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

// Marks the bytes of the known spans in a map as large as the record, then scans for nonzero bytes
// left unmarked. They are summed up in one warning, so a badly filled record does not produce
// hundreds of messages.
void warn_unlisted_bytes(const std::uint8_t* record, Warnings& warnings) {
    std::array<bool, TGen_Param::size> listed{};
    for (const Span& field : bank1_fields) {
        std::fill_n(listed.begin() + field.offset, field.width, true);
    }
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] || record[i] == 0) continue;
        // The old count is 0 just for the first hit, which fixes first; later hits only raise the
        // count.
        if (count++ == 0) first = i;
    }
    if (count > 0) {
        warnings.add(std::to_string(count) + " byte(s) outside the known fields are not 0, the " +
                     "first at " + offset_key(first));
    }
}

// The stored address goes into the tree whether or not it matches; a difference adds a warning and
// decoding goes on.
void add_address(InspectNode& tree, Warnings& warnings, const std::uint8_t* record,
                 const char* name, std::size_t offset, std::uint32_t expected) {
    const std::uint32_t value = load_u32(record + offset);
    tree.add(name, InspectNode::integer(value, Format::hex32));
    if (value != expected) {
        warnings.add(std::string(name) + " is " + hex32(value) + "; the image lies at " +
                     hex32(expected));
    }
}

// Lists the constants under their offsets, as they have no field names, and compares each with the
// table that reset() writes from. A difference is a warning, not an error.
InspectNode family_constants(const std::uint8_t* record, Warnings& warnings) {
    InspectNode family = InspectNode::object();
    for (const auto& word : gp::family_words) {
        // The width matters because 0x034 and 0x036 are neighbours: a 4-byte load at 0x034 would
        // mix both values.
        const std::uint32_t value =
            word.width == 2 ? load_u16(record + word.offset) : load_u32(record + word.offset);
        family.add(offset_key(word.offset), InspectNode::integer(value));
        if (value != word.value) {
            warnings.add("the family constant at " + offset_key(word.offset) + " is " +
                         std::to_string(value) + ", not " + std::to_string(word.value));
        }
    }
    // This reference points into the member list of family, so nothing may be added to family
    // while bytes is still being filled.
    InspectNode& bytes = family.add(offset_key(gp::family_bytes_offset), InspectNode::array());
    bool all_expected = true;
    for (std::size_t i = 0; i < gp::family_bytes_count; ++i) {
        const std::uint8_t value = record[gp::family_bytes_offset + i];
        bytes.push(InspectNode::integer(value));
        // The push above comes before this test, so all eight values are listed even after a
        // mismatch, and one warning covers them together.
        all_expected = all_expected && value == gp::family_bytes_value;
    }
    if (!all_expected) {
        warnings.add("the family bytes at " + offset_key(gp::family_bytes_offset) +
                     " are not all " + std::to_string(gp::family_bytes_value));
    }
    return family;
}

} // namespace

// Decodes inside decode_guarded(), so an InspectError thrown in the lambda becomes a failed
// result. Wrong size and wrong checksum end the decoding; other deviations are gathered as
// warnings on a tree that is still returned.
InspectResult inspect_bank1(std::span<const std::uint8_t> bytes, const InspectOptions&) {
    return decode_guarded([&] {
        // Must come before any load: the fixed offsets below, up to the checksum at 0x7FC, are
        // read without further bounds checks.
        if (bytes.size() != TGen_Param::size) {
            throw InspectError(bank_size_error(1, TGen_Param::size, bytes.size()));
        }
        const std::uint8_t* record = bytes.data();
        const std::uint32_t stored = load_u32(record + gp::Checksum);
        const std::uint32_t computed = TGen_Param::checksum_of(record);
        // Tested before the tree is begun, so a record that does not add up yields no partly
        // decoded fields.
        if (stored != computed) {
            throw InspectError("Checksum: the record stores " + hex32(stored) +
                               " but its bytes add up to " + hex32(computed));
        }

        Warnings warnings;
        InspectNode tree = bank_header(1, bytes.size());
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
        // The expected addresses come from memory_map, for example 0x80000 for the MQTT image. The
        // image itself is not looked at here, just the number stored in this record.
        add_address(tree, warnings, record, "MQTT_Image_Add", gp::MQTT_Image_Add,
                    memory_map::mqtt_image_address);
        add_address(tree, warnings, record, "DALI2_Rules_Add", gp::DALI2_Rules_Add,
                    memory_map::dali2_rules_address);
        add_address(tree, warnings, record, "DALI2_Functions_Add", gp::DALI2_Functions_Add,
                    memory_map::dali2_functions_address);
        add_address(tree, warnings, record, "DALI_Device_Flags_Add", gp::DALI_Device_Flags_Add,
                    memory_map::dali_device_flags_address);
        tree.add("family_constants", family_constants(record, warnings));
        // The three adds below go to the checksum node, not to tree, so the reference stays valid
        // until they are done.
        InspectNode& checksum = tree.add("Checksum", InspectNode::object());
        checksum.add("stored", InspectNode::integer(stored, Format::hex32));
        checksum.add("computed", InspectNode::integer(computed, Format::hex32));
        // Constant, because a mismatch has already thrown above.
        checksum.add("valid", InspectNode::boolean(true));
        warn_unlisted_bytes(record, warnings);
        // Comes after the last check, since warnings added later would not reach the tree.
        warnings.attach_to(tree);
        return tree;
    });
}

} // namespace corvane::core
