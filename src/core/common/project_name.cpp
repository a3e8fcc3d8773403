#include "core/common/project_name.h"

#include "core/common/path_util.h"
#include "core/common/text_encoding.h"
#include "core/common/unicode_normalization.h"

#include <cstdio>
#include <optional>
#include <string>

namespace corvane::core {

namespace {

constexpr int text_name_empty = 107;
constexpr int text_name_not_valid = 105;
constexpr int text_starts_with_dot = 5071;
constexpr int text_invisible_character = 5072;
constexpr int text_forbidden_on_windows = 5073;
constexpr int text_blank_or_dot_at_end = 5074;
constexpr int text_device_name = 5075;
constexpr int text_not_utf8 = 5076;

Failure not_valid(int rule, std::string what = {}) {
    return Failure(text_name_not_valid, {}, std::move(what)).with_detail(rule);
}

// Characters that show nothing, or change how the text around them shows, so that two names
// that look alike differ: controls (C0, DEL, C1), the soft hyphen, the Arabic letter mark,
// zero-width characters and direction marks, line and paragraph separators, the direction
// embeddings, overrides and isolates, the word joiner and invisible operators, the byte-order
// mark and the interlinear annotation marks.
bool invisible(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range ranges[] = {
        {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x061C, 0x061C},
        {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064},
        {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    };
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

std::string code_point_text(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

} // namespace

Result<> check_project_name(std::string_view name) {
    if (name.empty()) return Failure(text_name_empty);
    const std::optional<std::u32string> chars = utf8_code_points(name);
    if (!chars) return not_valid(text_not_utf8);
    for (const char32_t c : *chars)
        if (invisible(c)) return not_valid(text_invisible_character, code_point_text(c));
    if (name.front() == '.') return not_valid(text_starts_with_dot);
    // New names must also survive the copy to a Windows machine; existing folders with such
    // names still open.
    const WindowsNameFault windows = windows_name_fault(name);
    switch (windows.rule) {
    case WindowsNameFault::Rule::none:
        break;
    case WindowsNameFault::Rule::forbidden_character:
        return not_valid(text_forbidden_on_windows, std::string(windows.part));
    case WindowsNameFault::Rule::blank_or_dot_at_end:
        return not_valid(text_blank_or_dot_at_end);
    case WindowsNameFault::Rule::device_name:
        return not_valid(text_device_name, std::string(windows.part));
    }
    // Every way out of the projects folder is one of the rules above; this stays the guard.
    if (!is_plain_file_name(name)) return Failure(text_name_not_valid);
    return {};
}

bool same_project_name(std::string_view a, std::string_view b) {
    return equal_ignoring_case(to_nfc(a), to_nfc(b));
}

} // namespace corvane::core
