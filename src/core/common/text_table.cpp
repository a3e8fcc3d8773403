#include "core/common/text_table.h"

#include "core/common/builtin_texts.h"

#include <algorithm>

namespace corvane::core {

namespace {
const std::string empty_text;
} // namespace

void TextTable::Build_Text_Table() {
    entries_.assign(Text_Table_Size, std::string(" "));
    for (const BuiltinText& entry : builtin_texts())
        entries_[entry.number] = entry.text;
}

const std::string& TextTable::operator[](int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return empty_text;
    return entries_[static_cast<std::size_t>(number)];
}

void TextTable::set(int number, std::string text) {
    if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return;
    entries_[static_cast<std::size_t>(number)] = std::move(text);
}

std::string_view builtin_text(int number) {
    const auto texts = builtin_texts(); // sorted by number
    const auto it = std::lower_bound(texts.begin(), texts.end(), number,
                                     [](const BuiltinText& t, int n) { return t.number < n; });
    return it != texts.end() && it->number == number ? it->text : std::string_view(" ");
}

} // namespace corvane::core
