/*
 * Writes a text table as language-file lines, the counterpart of parse_language_line. Each entry
 * becomes one line, is left out because the built-in table already gives it, or has its number
 * reported as skipped.
 */
#include "core/text/language_writer.h"

namespace corvane::core {

namespace {

constexpr std::string_view keep_mark = "\xC2\xB6";

bool is_blank_char(char c) {
    // Without the cast, bytes of UTF-8 letters could be negative where char is signed and would
    // pass for blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

std::optional<std::string> format_language_line(int number, std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos ||
        text.find(keep_mark) != std::string_view::npos ||
        text.find("/#/") != std::string_view::npos)
        return std::nullopt;
    std::string line = "STR" + std::to_string(number) + " = ";
    // The reader trims the ends, so " on" for number 7 becomes "STR7 = ¶ on¶".
    if (text.empty() || is_blank_char(text.front()) || is_blank_char(text.back())) {
        line += keep_mark;
        line += text;
        line += keep_mark;
    } else {
        line += text;
    }
    return line;
}

std::string format_language_file(const TextTable& table, std::string_view language_name,
                                 std::vector<int>& skipped) {
    std::string out = "; Texts of the configurator in ";
    out += language_name;
    out += ". Each line: STR<number> = <text>; blanks at the ends are kept between two \xC2\xB6.\n";
    const auto& entries = table.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int number = static_cast<int>(i);
        // A blank that replaces a built-in text must still be written, or loading would bring that
        // text back.
        if (entries[i] == " " && builtin_text(number) == " ") continue;
        if (auto line = format_language_line(number, entries[i])) {
            out += *line;
            out += '\n';
        } else {
            skipped.push_back(number);
        }
    }
    return out;
}

} // namespace corvane::core
