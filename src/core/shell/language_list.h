#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// The options dialog shows the language files six to a page.
inline constexpr int languages_per_page = 6;

// The language files in the language folder (names with their ".lng"), sorted without regard to
// letter case. Folders, symbolic links and hidden files are left out; read-only files are not,
// since the languages installed with the program are read-only.
std::vector<std::string> Create_Lang_List(const std::filesystem::path& Path_Language);
// The same over several folders; a name found in more than one (letter case aside) is listed
// once.
std::vector<std::string> Create_Lang_List(const std::vector<std::filesystem::path>& folders);

// The language name a listed file stands for: its name without the ".lng".
std::string language_of_file(const std::string& file_name);

// One language slot of a page: the name and the picture to show, if any.
struct LanguageSlot {
    std::string name;
    std::optional<std::filesystem::path> picture;
};

// What one page of the language list shows.
struct LanguagePage {
    int page = 1;
    int pages = 0;
    bool prev_visible = false;
    bool next_visible = true;
    std::vector<LanguageSlot> languages; // at most six, in slot order
};

// The number of pages the list fills; 0 for an empty list.
int language_page_count(std::size_t count);

// Page Num_Page (from 1) of the list. A language's picture is its own ".bmp" in the language
// folder, else "DefaultFlag.bmp" there, else none. (SL_Languages: the string list of languages.)
LanguagePage Update_Lang_Page(const std::vector<std::string>& SL_Languages,
                              const std::filesystem::path& Path_Language, int Num_Page);
// The same over several folders: each picture is looked for in the folders in order, the
// language's own before any default.
LanguagePage Update_Lang_Page(const std::vector<std::string>& SL_Languages,
                              const std::vector<std::filesystem::path>& folders, int Num_Page);

} // namespace corvane::core
