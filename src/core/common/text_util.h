#pragma once

#include <string>
#include <string_view>

namespace corvane::core {

// Removes the characters up to U+0020 (blanks and control characters) at both ends,
// the same rule the language files use.
std::string_view trim(std::string_view text);

// Upper-cases the ASCII letters only; other bytes, UTF-8 sequences included, stay as they are.
std::string to_upper_ascii(std::string_view text);

// Drops every carriage return and line feed.
std::string remove_line_breaks(std::string_view text);

} // namespace corvane::core
