/*
 * Collects language file names from one or more folders into a sorted list, then cuts that list
 * into pages with a picture for each language. The order of the folders matters in both steps: an
 * earlier folder wins for a duplicate name and for a picture. The list keeps names without their
 * folder, so building a page searches the folders again. A folder that cannot be read adds nothing
 * and does not stop the others.
 */
#include "core/shell/language_list.h"

#include "core/common/path_util.h"

#include <algorithm>
#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view extension = ".lng";

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

std::vector<std::string> Create_Lang_List(const fs::path& Path_Language) {
    return Create_Lang_List(std::vector<fs::path>{Path_Language});
}

std::vector<std::string> Create_Lang_List(const std::vector<fs::path>& folders) {
    std::vector<std::string> names;
    for (const fs::path& folder : folders) {
        // Marks where this folder's names begin. Only names before it are compared, so two files
        // of one folder that differ in letter case both stay listed.
        const std::size_t before = names.size();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = utf8_from_path(it->path().filename());
            // The extension is matched exactly: the language is later loaded by name + ".lng".
            if (name.starts_with('.') || !name.ends_with(extension)) continue;
            std::error_code type_ec;
            // symlink_status does not follow links, so a link to a regular file is left out too. A
            // failed query gives another type and also skips the entry.
            if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
            // A language of an earlier folder hides the same name here.
            const bool listed =
                std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(before),
                            [&](const std::string& n) { return equal_ignoring_case(n, name); });
            if (!listed) names.push_back(std::move(name));
        }
    }
    // Stable, so names that differ only in letter case keep the order in which they were found.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return less_ignoring_case(a, b);
    });
    return names;
}

std::string language_of_file(const std::string& file_name) {
    // Cuts the last four characters without checking what they are: "english.lng" has 11, so 7
    // remain. A shorter name gives an empty string instead of a wrapped length.
    return file_name.substr(
        0, file_name.size() >= extension.size() ? file_name.size() - extension.size() : 0);
}

int language_page_count(std::size_t count) {
    // Rounds up: 13 files give (13 + 5) / 6 = 3 pages, 12 give 17 / 6 = 2, and none give 5 / 6 =
    // 0.
    return static_cast<int>((count + languages_per_page - 1) / languages_per_page);
}

LanguagePage Update_Lang_Page(const std::vector<std::string>& SL_Languages,
                              const fs::path& Path_Language, int Num_Page) {
    return Update_Lang_Page(SL_Languages, std::vector<fs::path>{Path_Language}, Num_Page);
}

LanguagePage Update_Lang_Page(const std::vector<std::string>& SL_Languages,
                              const std::vector<fs::path>& folders, int Num_Page) {
    LanguagePage page;
    page.page = Num_Page;
    page.pages = language_page_count(SL_Languages.size());
    page.prev_visible = Num_Page != 1;
    page.next_visible = Num_Page != page.pages;

    const auto find = [&folders](const fs::path& name) -> std::optional<fs::path> {
        for (const fs::path& folder : folders)
            if (file_exists(folder / name)) return folder / name;
        return std::nullopt;
    };
    // Looked up once for the whole page, then shared by each slot without a picture of its own.
    const std::optional<fs::path> default_flag = find("DefaultFlag.bmp");
    // Page 2 starts at index 6 and ends at 11 or at the end of the list. A page number below 1
    // starts at index 0, and one past the last page gives no slots.
    const std::size_t first = static_cast<std::size_t>(languages_per_page) *
                              static_cast<std::size_t>(std::max(Num_Page - 1, 0));
    for (std::size_t i = first; i < SL_Languages.size() && i < first + languages_per_page; ++i) {
        LanguageSlot slot;
        slot.name = language_of_file(SL_Languages[i]);
        slot.picture = find(path_from_utf8(slot.name + ".bmp"));
        if (!slot.picture) slot.picture = default_flag;
        page.languages.push_back(std::move(slot));
    }
    return page;
}

} // namespace corvane::core
