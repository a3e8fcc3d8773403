#include "core/archive/archive_names.h"
#include "core/archive/project_archive.h"
#include "core/common/path_util.h"
#include "core/common/text_table.h"

namespace corvane::core::archive {

namespace {

constexpr int text_replace = 971;
constexpr int text_history_kept = 5037;
constexpr int text_archive_history_left_out = 5038;
constexpr int text_removed = 5039;
constexpr int text_keep_secrets = 5041;
constexpr int text_imported = 5046;
constexpr int text_secrets_kept = 5047;
constexpr int text_exported = 5048;
constexpr int text_exported_without_secrets = 5049;

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::string secret_names(const TextTable& texts, const std::vector<std::string_view>& elements) {
    std::vector<std::string> names;
    for (const std::string_view element : elements)
        for (const detail::Secret& secret : detail::secrets)
            if (secret.element == element) names.push_back(texts[secret.text]);
    return joined(names);
}

// What the project keeps of its flash history, and leaves out of the archive's.
std::string history_lines(const TextTable& texts, const Replacement& r) {
    std::string out;
    if (r.keeps_history)
        out += fill_marks(texts[text_history_kept], {std::to_string(r.history_copies)});
    if (r.keeps_history && r.archive_copies_left_out > 0)
        out += fill_marks(texts[text_archive_history_left_out],
                          {std::to_string(r.archive_copies_left_out)});
    return out;
}

} // namespace

std::string replace_question(const TextTable& texts, const Replacement& r) {
    std::string out = fill_marks(texts[text_replace], {r.project}) + history_lines(texts, r);
    if (!r.removed.empty()) out += fill_marks(texts[text_removed], {joined(r.removed)});
    return out;
}

std::string keep_secrets_question(const TextTable& texts, const Replacement& r) {
    return fill_marks(texts[text_keep_secrets], {r.project, secret_names(texts, r.secrets)});
}

std::string imported_text(const TextTable& texts, std::string_view name,
                          const std::filesystem::path& archive_file, const Imported& imported) {
    std::string out =
        fill_marks(texts[text_imported], {std::string(name), utf8_from_path(archive_file),
                                          utf8_from_path(imported.folder)});
    if (!imported.replaced) return out;
    out += history_lines(texts, *imported.replaced);
    if (!imported.replaced->secrets.empty())
        out +=
            fill_marks(texts[text_secrets_kept], {secret_names(texts, imported.replaced->secrets)});
    return out;
}

std::string exported_text(const TextTable& texts, std::string_view name,
                          const std::filesystem::path& archive_file, const ExportOptions& options) {
    std::string out =
        fill_marks(texts[text_exported], {std::string(name), utf8_from_path(archive_file)});
    if (options.without_secrets) out += texts[text_exported_without_secrets];
    return out;
}

} // namespace corvane::core::archive
