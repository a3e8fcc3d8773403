#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The numbered texts every window and message takes its words from. An entry's number is its
// position; the built-in values are English and a language file may replace any of them.
class TextTable {
public:
    // Number of entries once the table is built; numbers run from 0 to size - 1.
    static constexpr int Text_Table_Size = 5100;

    // Empties the table and fills it with the built-in English texts.
    void Build_Text_Table();

    // The entry with this number. A number outside the table gives an empty text, so a slip in
    // a window's numbering shows nothing rather than crashing.
    const std::string& operator[](int number) const;

    // Replaces one entry; numbers outside the table are ignored.
    void set(int number, std::string text);

    std::size_t size() const { return entries_.size(); }
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

// The built-in value of one entry: its English text, or a single blank when unused.
std::string_view builtin_text(int number);

} // namespace corvane::core
