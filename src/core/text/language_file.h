#pragma once

#include "core/common/result.h"
#include "core/common/text_table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// One entry a language-file line sets.
struct LanguageEntry {
    int number = 0;
    std::string text;
    bool operator==(const LanguageEntry&) const = default;
};

// Reads one line of a language file. Gives the entry it sets, or std::nullopt when the line is
// not an entry line, names no valid number, or leaves its entry unchanged (an empty text, or
// one that is only a comment).
std::optional<LanguageEntry> parse_language_line(std::string_view line);

// Applies the lines of a language file, already decoded to UTF-8, top to bottom; a later line
// for the same number wins.
void apply_language_text(TextTable& table, std::string_view utf8_text);

// Reads a language file and applies it to the table. A file that cannot be read leaves the
// table as it was and gives false.
bool Load_Language_File(TextTable& table, const std::filesystem::path& path);

// The path of a language's file in the language folder.
std::filesystem::path language_file_path(const std::filesystem::path& Path_Language,
                                         std::string_view Language_Name);

// Builds the English table and applies the language file of Language_Name. When that file is
// missing, Language_Name becomes "English" and English.lng is applied if it exists.
void Init_Language(TextTable& table, const std::filesystem::path& Path_Language,
                   std::string& Language_Name);
// Loads a language the installer chose: its file from the first folder that holds it, else
// English as Init_Language does. A file that is there but cannot be read (too large, no
// right to read it) leaves the table as it was and gives the reason, so the language in use
// does not change.
Result<> Load_Chosen_Language(TextTable& table, const std::vector<std::filesystem::path>& folders,
                              const std::string& Language_Name);

// The same over several language folders: the language's file is taken from the first folder
// that holds it (the user's folder comes before the languages installed with the program).
void Init_Language(TextTable& table, const std::vector<std::filesystem::path>& folders,
                   std::string& Language_Name);

} // namespace corvane::core
