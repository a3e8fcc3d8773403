// What the three bank decoders share, and the choice of decoder by bank number or file name.
// Bank 1 is decoded in gen_param_inspect.cpp, bank 2 in mqtt_inspect.cpp, bank 3 in
// dali_inspect.cpp.

#include "core/image/bank_inspect.h"

#include "core/image/inspect_support.h"

namespace corvane::core {

using Format = InspectNode::Format;

namespace inspect_detail {

// Nothing is added for an empty list, so a decoded bank without warnings has no such member at
// all. Otherwise each message becomes one text node, in list order.
void Warnings::attach_to(InspectNode& tree) const {
    if (list_.empty()) return;
    InspectNode& warnings = tree.add("warnings", InspectNode::array());
    for (const std::string& message : list_)
        warnings.push(InspectNode::text(message));
}

InspectNode flag_node(std::uint32_t value, std::span<const FlagName> names, Format format) {
    std::vector<std::string> set;
    // Starts with every bit and loses each listed mask, set or not, so what remains are the bits
    // no name covers. With value 5 and a single mask of 1, the name of bit 0 is listed and 4 is
    // reported as unknown.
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

std::string bank_size_error(int bank, std::size_t expected, std::size_t actual) {
    return "bank " + std::to_string(bank) + " must be exactly " + std::to_string(expected) +
           " bytes; this file has " + std::to_string(actual);
}

InspectNode bank_header(int bank, std::size_t size) {
    InspectNode tree = InspectNode::object();
    tree.add("bank", InspectNode::integer(bank));
    tree.add("size", InspectNode::integer(static_cast<std::int64_t>(size)));
    return tree;
}

} // namespace inspect_detail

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
    // Reached only for numbers without a case, such as 0 or 4, since each case returns.
    return Failure::because("there is no bank " + std::to_string(bank) +
                            "; the banks are 1, 2 and 3");
}

std::optional<int> bank_of_file_name(std::string_view file_name) {
    // Folders are cut off first, with either kind of slash, so "bank1/old.bin" does not count as
    // bank 1.
    if (const auto slash = file_name.find_last_of("/\\"); slash != std::string_view::npos) {
        file_name.remove_prefix(slash + 1);
    }
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::optional<int> bank;
    // The bound leaves room for four letters and one digit, which keeps the read at at + 4 inside
    // the name; a name shorter than five characters skips the loop.
    for (std::size_t at = 0; at + 5 <= file_name.size(); ++at) {
        constexpr std::string_view word = "bank";
        bool matches = true;
        for (std::size_t i = 0; i < word.size() && matches; ++i) {
            matches = lower(file_name[at + i]) == word[i];
        }
        // The word without a digit is passed over, not refused: "bank-bank2.bin" still gives 2.
        if (!matches || !is_digit(file_name[at + 4])) continue;
        std::size_t end = at + 4;
        // The whole run of digits is taken, so "bank12" is not read as bank 1; "bank01" is refused
        // too.
        while (end < file_name.size() && is_digit(file_name[end]))
            ++end;
        const std::string_view number = file_name.substr(at + 4, end - at - 4);
        if (number.size() != 1 || number[0] < '1' || number[0] > '3') return std::nullopt;
        const int found = number[0] - '0';
        // The scan goes on after a match to find a contradiction: "bank1-bank1.bin" gives 1,
        // "bank1-bank2.bin" gives nothing.
        if (bank && *bank != found) return std::nullopt;
        bank = found;
    }
    return bank;
}

} // namespace corvane::core
