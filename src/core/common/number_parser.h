#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::core {

// The one decimal-integer reader of the program: an optional sign and decimal digits only,
// nothing before or after them, within the 32-bit signed range. The window checks and the
// image compiler both use it, so a value a check accepts is the value that gets compiled.
std::optional<std::int32_t> parse_int(std::string_view text);
namespace detail {
std::optional<std::int32_t> parse_int_c_string(const char* text);
}
// The same for a C string, without measuring it first. One to four plain digits, nearly every
// value of a project file, are read here in line; anything else by the general reader.
inline std::optional<std::int32_t> parse_int(const char* text) {
    std::int32_t value = 0;
    // A fifth digit leaves the loop without looking at its end: the general reader takes it.
    for (int i = 0; i < 5; ++i) {
        const auto digit = static_cast<unsigned char>(text[i] - '0');
        if (digit > 9) {
            if (text[i] == '\0' && i > 0) return value;
            break;
        }
        value = value * 10 + digit;
    }
    return detail::parse_int_c_string(text);
}

// Reads a decimal number that may use either "," or "." as its decimal separator, with an
// optional sign and exponent and blanks around it, rounded to single precision. There is no
// thousands separator and no locale involved, so every machine reads a value the same way.
std::optional<float> parse_float(std::string_view text);

// A host name made only of digits and dots is meant as an IPv4 address, and the echo clients
// read it with parse_dotted_ipv4 instead of asking the name service: there "300.1.1.1" would
// become a lookup that can hold the window for seconds, and "010.0.0.1" could read as octal.
bool looks_like_dotted_ipv4(std::string_view host);

// Exactly four decimal numbers 0 to 255 joined by dots, each without leading zeros, as the
// POSIX inet_pton reads them; the bytes in network order. Every system reads the same text the
// same way, whatever its own socket library would accept.
std::optional<std::array<std::uint8_t, 4>> parse_dotted_ipv4(std::string_view text);

} // namespace corvane::core
