#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::core {

// Removes the characters up to U+0020 (blanks and control characters) at both ends,
// the same rule the language files use.
std::string_view trim(std::string_view text);

// Upper-cases the ASCII letters only; other bytes, UTF-8 sequences included, stay as they are.
std::string to_upper_ascii(std::string_view text);

// The three readings of a check cell's "Y" that stored files rely on. Each file keeps the
// reading its files were written for, so a file reads the same way it always has.
// - yes_exact: exactly "Y". The DALI-2 rule Enable (core/files/dali2_file.h).
// - yes_any_case: "Y" or "y". The flags of an MQTT publish topic (core/files/topic_file.h).
// - yes_trimmed_any_case: "Y" or "y" with blanks around it. How the windows show and check a
//   check cell they hold, and the device flags when they are saved.
bool yes_exact(std::string_view text);
bool yes_any_case(std::string_view text);
bool yes_trimmed_any_case(std::string_view text);
// The first two for a C string, looked at in place without measuring it.
inline bool yes_exact(const char* text) {
    return text[0] == 'Y' && text[1] == '\0';
}
inline bool yes_any_case(const char* text) {
    return (text[0] == 'Y' || text[0] == 'y') && text[1] == '\0';
}

// The moment as UTC date and time, "2026-12-14T16:55:03Z", with time_separator between the
// hours, minutes and seconds (':' for ISO 8601, '-' for a file name valid on every system).
std::string utc_time_text(std::chrono::system_clock::time_point when, char time_separator);

// Drops every carriage return and line feed.
std::string remove_line_breaks(std::string_view text);
// The same into out, which has room for text.size() + line_break_slack bytes (the bytes past
// the result are scratch); returns the length of the result.
inline constexpr std::size_t line_break_slack = 16;
std::size_t copy_without_line_breaks(std::string_view text, char* out);

} // namespace corvane::core
