#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::core {

// The one decimal-integer reader of the program: an optional sign and decimal digits only,
// nothing before or after them, within the 32-bit signed range. The window checks and the
// image compiler both use it, so a value a check accepts is the value that gets compiled.
std::optional<std::int32_t> parse_int(std::string_view text);

// Reads a decimal number that may use either "," or "." as its decimal separator, with an
// optional sign and exponent and blanks around it, rounded to single precision. There is no
// thousands separator and no locale involved, so every machine reads a value the same way.
std::optional<float> parse_float(std::string_view text);

} // namespace corvane::core
