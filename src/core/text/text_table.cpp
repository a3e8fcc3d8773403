#include "core/text/text_table.h"

#include "core/text/builtin_texts.h"

namespace corvane::core {

namespace {
// Outlives each call, so operator[] can return a reference to it for a number out of range.
const std::string empty_text;
} // namespace

void TextTable::Build_Text_Table() {
    // Filling with blanks first also drops texts left by an earlier language.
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
    const auto texts = builtin_texts();
    // The built-in list is sorted by number.
    std::size_t lo = 0;
    std::size_t hi = texts.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (texts[mid].number < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < texts.size() && texts[lo].number == number) return texts[lo].text;
    return " ";
}

} // namespace corvane::core
