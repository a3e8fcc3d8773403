#pragma once

#include "core/common/result.h"
#include "core/image/inspect_tree.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::core {

struct InspectOptions {
    // Show the MQTT password, the TLS client key and the key's password as stored instead of
    // masking them.
    bool show_secrets = false;
    // Bank 3: how many rule entries are in use, the DALI2_Rule_Count of the bank 1 that goes
    // with it. Without it the rules up to the last non-zero entry are shown.
    std::optional<std::uint32_t> dali2_rule_count;
};

// The outcome of decoding one bank file: the decoded file, "bank" and "size" first, then the
// fields in image order (values that the compiler never writes but that do not stop the
// decoding, a reserved byte that is not 0 or a fixed word with another value, are listed in a
// last member "warnings"); or the reason the file is invalid, naming the field and the values
// involved.
using InspectResult = Result<InspectNode>;

// What a secret shows instead of its text; an empty secret stays empty.
inline constexpr std::string_view masked_secret = "********";

// The general-parameter record: exactly 2048 bytes with a checksum that matches.
InspectResult inspect_bank1(std::span<const std::uint8_t> bytes,
                            const InspectOptions& options = {});
// The MQTT image, as loaded at its device address: every reference must lead to a
// zero-terminated text or a table inside the image.
InspectResult inspect_bank2(std::span<const std::uint8_t> bytes,
                            const InspectOptions& options = {});
// The DALI image: exactly 8358 bytes of rule, function and device-flag tables.
InspectResult inspect_bank3(std::span<const std::uint8_t> bytes,
                            const InspectOptions& options = {});
// One of the three by number; any other number gives an error result.
InspectResult inspect_bank(int bank, std::span<const std::uint8_t> bytes,
                           const InspectOptions& options = {});

// The bank a file holds, told by its file name (the folders do not count): "bank1.bin",
// "Bank3.BIN" or "old-bank2.bin" say 1, 3 and 2. std::nullopt when the name names no bank,
// names another number ("bank12.bin") or names two different banks.
std::optional<int> bank_of_file_name(std::string_view file_name);

} // namespace corvane::core
