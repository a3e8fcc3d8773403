#pragma once

#include "core/common/text_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The canonical language-file line for one entry, "STR<number> = <text>", with the text
// enclosed in pilcrows when blanks at its ends, or an empty text, must survive the reading.
// std::nullopt for a text no line can carry: one with a line break, a pilcrow or "/#/".
std::optional<std::string> format_language_line(int number, std::string_view text);

// The table as a language file that reproduces it when loaded over the built-in texts: a
// heading, then one line for every entry that is not a single blank, and for every entry that
// is a single blank where the built-in text is not. Numbers of entries that cannot be written
// are added to skipped.
std::string format_language_file(const TextTable& table, std::string_view language_name,
                                 std::vector<int>& skipped);

} // namespace corvane::core
