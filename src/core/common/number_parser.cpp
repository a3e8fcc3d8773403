#include "core/common/number_parser.h"

#include "core/common/text_util.h"

#include <charconv>
#include <string>

namespace corvane::core {

namespace {
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

std::optional<std::int32_t> parse_int(std::string_view text) {
    const char* at = text.data();
    std::size_t size = text.size();
    bool negative = false;
    if (size > 0 && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
        --size;
    }
    if (size == 0) return std::nullopt;
    // Nine digits cannot leave the range, and nearly every value in a project is that short.
    if (size <= 9) {
        std::int32_t magnitude = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const auto digit = static_cast<unsigned char>(at[i] - '0');
            if (digit > 9) return std::nullopt;
            magnitude = magnitude * 10 + digit;
        }
        return negative ? -magnitude : magnitude;
    }
    // The magnitude stops growing once it is past the range, so any number of digits (leading
    // zeros included) is read without overflow; the sign is applied before the range check,
    // since "-2147483648" is in range although its magnitude is not.
    constexpr std::int64_t past_range = std::int64_t{INT32_MAX} + 2;
    std::int64_t magnitude = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!is_digit(at[i])) return std::nullopt;
        if (magnitude < past_range) magnitude = magnitude * 10 + (at[i] - '0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> detail::parse_int_c_string(const char* text) {
    const char* at = text;
    const bool negative = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    // Up to nine digits and the end: the usual short value, read in the same walk that finds
    // its end. Anything else is measured and read as above.
    std::int32_t magnitude = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        if (at[i] == '\0') {
            if (i == 0) return std::nullopt;
            return negative ? -magnitude : magnitude;
        }
        if (i == 9) break;
        const auto digit = static_cast<unsigned char>(at[i] - '0');
        if (digit > 9) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return parse_int(std::string_view(text));
}

std::optional<float> parse_float(std::string_view text) {
    std::string_view t = trim(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    // Only digits, one separator, a sign and an exponent may appear: this keeps out
    // "inf", "nan" and hexadecimal forms that from_chars would otherwise accept.
    std::string normal(t);
    for (char& c : normal) {
        if (c == ',') c = '.';
        const bool allowed =
            is_digit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;
    }
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value,
                                           std::chars_format::general);
    if (ec != std::errc() || end != normal.data() + normal.size()) return std::nullopt;
    return value;
}

bool looks_like_dotted_ipv4(std::string_view host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::optional<std::array<std::uint8_t, 4>> parse_dotted_ipv4(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < bytes.size(); ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        unsigned value = 0;
        while (at < text.size() && at - start < 4 && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        const std::size_t digits = at - start;
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        if (digits > 1 && text[start] == '0') return std::nullopt;
        bytes[part] = static_cast<std::uint8_t>(value);
    }
    if (at != text.size()) return std::nullopt;
    return bytes;
}

} // namespace corvane::core
