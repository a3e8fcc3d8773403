#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvane::core {

// An IPv4 address typed as four parts, each returned trimmed.
struct IpAddressParts {
    bool valid = false;
    std::array<std::string, 4> parts;
};

// Splits "a.b.c.d" into its four parts. Blanks around the text and around each part are
// allowed; the address is valid when each part is a decimal integer from 0 to 255.
IpAddressParts Split_IP_Address(std::string_view text);

// A number read from a text.
struct FloatReading {
    bool ok = false;
    float value = 1.0f; // 1.0 when the text is no number
};

// Reads a decimal number typed in a table. Both "," and "." are taken as the separator, so
// a value reads the same whatever the user's settings; the reader is the one the image
// compiler uses, so what a check accepts is what gets compiled.
FloatReading Text_To_Float(std::string_view text);

} // namespace corvane::core
