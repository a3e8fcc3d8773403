#pragma once

// Pieces the bank decoders share; not part of the public interface of bank_inspect.h.

#include "core/image/bank_inspect.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::core::inspect_detail {

// A file that cannot be decoded; the message becomes the result's reason.
class InspectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Values the compiler never writes but that leave the file readable.
class Warnings {
public:
    void add(std::string message) { list_.push_back(std::move(message)); }
    // Appends the "warnings" member when there is anything to say.
    void attach_to(InspectNode& tree) const;

private:
    std::vector<std::string> list_;
};

struct FlagName {
    std::uint32_t mask;
    const char* name;
};

// A flag word with the names of its set bits; bits without a name are listed as one hex value.
InspectNode flag_node(std::uint32_t value, std::span<const FlagName> names,
                      InspectNode::Format format);

std::string hex32(std::uint32_t value);

// The error of a file whose size is not the bank's.
std::string bank_size_error(int bank, std::size_t expected, std::size_t actual);
// The tree of a decoded bank, opened with its "bank" and "size" members.
InspectNode bank_header(int bank, std::size_t size);

// Runs a decoder and turns an InspectError into an error result.
template <typename F> InspectResult decode_guarded(F&& decode) {
    try {
        return decode();
    } catch (const InspectError& e) {
        return Failure::because(e.what());
    }
}

} // namespace corvane::core::inspect_detail
