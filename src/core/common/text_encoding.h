#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// Turns the bytes of a text file into UTF-8. A byte-order mark selects UTF-8, UTF-16 little
// endian or UTF-16 big endian and is dropped; after a UTF-8 mark, each byte that starts no
// well-formed sequence becomes U+FFFD. Without one the bytes are taken as UTF-8 when
// they are valid UTF-8, and otherwise as Windows-1252, the 8-bit code page such files were
// written in. Malformed UTF-16 (a lone surrogate, an odd last byte) becomes U+FFFD.
std::string decode_text_file(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The code points of well-formed UTF-8 (as is_valid_utf8 has it); nothing for any other bytes.
std::optional<std::u32string> utf8_code_points(std::string_view bytes);

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t cp);

} // namespace corvane::core
