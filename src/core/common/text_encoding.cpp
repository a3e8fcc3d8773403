#include "core/common/text_encoding.h"

#include <array>
#include <cstdint>

namespace corvane::core {

// The first byte takes the leading bits and each further byte six more: U+20AC becomes E2 82 AC.
// Nothing is checked here, so callers must not pass a surrogate or a value above U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

constexpr char32_t replacement = 0xFFFD;

std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes, so i + 1 must be below the size; both callers test that first.
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? static_cast<char32_t>((a << 8) | b)
                          : static_cast<char32_t>((b << 8) | a);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                const char32_t low = unit(i);
                // When the second unit is no low surrogate, i stays on it and the next turn
                // decodes it by itself: D800 0041 gives U+FFFD and then "A".
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    // Each half brings ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which
                    // is U+1F600.
                    append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            append_utf8(out, replacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, u);
        }
    }
    if (i < bytes.size()) append_utf8(out, replacement);
    return out;
}

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined map to the C1 control of the
// same value, as the system's own conversion does.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decode_cp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then pass the
        // first test. From 0xA0 on, the byte is its own code point.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xA0)
            append_utf8(out, cp1252_high[b - 0x80]);
        else
            append_utf8(out, b);
    }
    return out;
}

} // namespace

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes (no overlong forms, no
// surrogates, at most U+10FFFF), or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view bytes) {
    // Needs at least one byte; both loops call it only while input is left.
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x80) return 1;
    std::size_t len = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, which is below 0x80, and
    // is refused as overlong.
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is refused before its absent bytes are read.
    if (len > bytes.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// UTF-8 with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t len = utf8_sequence_length(bytes.substr(i));
        if (len == 0) {
            append_utf8(out, replacement);
            // Steps one byte only, so that good text after a broken start survives: E2 82 41 gives
            // two U+FFFD and "A".
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t len = utf8_sequence_length(bytes.substr(i));
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::optional<std::u32string> utf8_code_points(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t len = utf8_sequence_length(bytes.substr(i));
        if (len == 0) return std::nullopt;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char32_t cp = len == 1   ? lead
                      : len == 2 ? lead & 0x1F
                      : len == 3 ? lead & 0x0F
                                 : lead & 0x07;
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

std::string decode_text_file(std::string_view bytes) {
    // The mark promises UTF-8; bytes that break the promise become U+FFFD, never raw bytes.
    if (bytes.starts_with("\xEF\xBB\xBF")) return repair_utf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
    // Has to come before the fallback, which never refuses: C3 A9 is one letter here but would
    // become two there. A final lone E9 fails this test and is read as U+00E9.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    return decode_cp1252(bytes);
}

} // namespace corvane::core
