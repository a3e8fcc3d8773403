#include "core/text/language_file.h"

#include "core/common/file_io.h"
#include "core/common/number_parser.h"
#include "core/common/path_util.h"
#include "core/common/text_encoding.h"
#include "core/common/text_util.h"

#include <system_error>

namespace corvane::core {

namespace {

constexpr std::string_view comment_mark = "/#/";
constexpr std::string_view keep_mark = "\xC2\xB6"; // U+00B6, the pilcrow, in UTF-8

} // namespace

std::optional<LanguageEntry> parse_language_line(std::string_view raw_line) {
    const std::string_view line = trim(raw_line);
    if (!line.starts_with("STR")) return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;

    // The number sits between "STR" and the character just before the "=", which the canonical
    // form fills with a blank; that character is never part of the number, whatever it is.
    if (eq < 4) return std::nullopt;
    const std::optional<std::int32_t> number = parse_int(trim(line.substr(3, eq - 4)));
    if (!number || *number < 0 || *number >= TextTable::Text_Table_Size) return std::nullopt;

    std::string_view text = trim(line.substr(eq + 1));
    if (text.empty()) return std::nullopt;
    if (const std::size_t cut = text.find(comment_mark); cut != std::string_view::npos) {
        text = trim(text.substr(0, cut));
        if (text.empty()) return std::nullopt;
    }
    // A pilcrow at the start, and the next one, enclose blanks that trimming would remove.
    if (text.starts_with(keep_mark)) text.remove_prefix(keep_mark.size());
    if (const std::size_t end = text.find(keep_mark); end != std::string_view::npos)
        text = text.substr(0, end);
    return LanguageEntry{*number, std::string(text)};
}

void apply_language_text(TextTable& table, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        if (auto entry = parse_language_line(text.substr(pos, end - pos)))
            table.set(entry->number, std::move(entry->text));
        // CR LF, LF and CR each end one line.
        pos = (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? end + 2
                                                                                    : end + 1;
    }
}

bool Load_Language_File(TextTable& table, const std::filesystem::path& path) {
    const Result<std::string> bytes = read_file(path);
    if (!bytes) return false;
    apply_language_text(table, decode_text_file(*bytes));
    return true;
}

std::filesystem::path language_file_path(const std::filesystem::path& Path_Language,
                                         std::string_view Language_Name) {
    std::string name(Language_Name);
    name += ".lng";
    return Path_Language / path_from_utf8(name);
}

namespace {

// The first folder, in order, that holds the language's file.
std::optional<std::filesystem::path>
find_language_file(const std::vector<std::filesystem::path>& folders, std::string_view name) {
    // The name comes from the settings file, which a person may edit: one that would reach
    // outside the language folder counts as a missing language.
    if (!is_plain_file_name(name)) return std::nullopt;
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        std::filesystem::path file = language_file_path(folder, name);
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

} // namespace

void Init_Language(TextTable& table, const std::vector<std::filesystem::path>& folders,
                   std::string& Language_Name) {
    table.Build_Text_Table();
    // A file that cannot be read counts as missing: the name shown must be the language shown.
    if (const auto chosen = find_language_file(folders, Language_Name);
        chosen && Load_Language_File(table, *chosen))
        return;
    Language_Name = "English";
    if (const auto english = find_language_file(folders, Language_Name))
        Load_Language_File(table, *english);
}

Result<> Load_Chosen_Language(TextTable& table, const std::vector<std::filesystem::path>& folders,
                              const std::string& Language_Name) {
    const auto chosen = find_language_file(folders, Language_Name);
    if (!chosen) {
        std::string english = Language_Name;
        Init_Language(table, folders, english);
        return {};
    }
    const Result<std::string> bytes = read_file(*chosen);
    if (!bytes) return bytes.failure();
    table.Build_Text_Table();
    apply_language_text(table, decode_text_file(*bytes));
    return {};
}

void Init_Language(TextTable& table, const std::filesystem::path& Path_Language,
                   std::string& Language_Name) {
    Init_Language(table, std::vector<std::filesystem::path>{Path_Language}, Language_Name);
}

} // namespace corvane::core
