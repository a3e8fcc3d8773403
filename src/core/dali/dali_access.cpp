#include "core/dali/dali_access.h"

#include "core/common/folder_lock.h"

#include <array>

namespace corvane::core {

namespace {

constexpr int text_files_unreadable = 4967;
constexpr int text_dali2_foreign_root = 4969;
constexpr int text_replace_foreign_root = 4970;

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

DaliAccess::DaliAccess() {
    keep_as_loaded();
}

Result<> DaliAccess::load(const std::filesystem::path& dali_access_file,
                          const std::filesystem::path& dali2_access_file) {
    // Before the reads, so that a change between them shows at OK rather than being missed.
    on_disk_ = {FileStamp::take(dali_access_file), FileStamp::take(dali2_access_file)};
    const Result<> problems[] = {devices.load(dali_access_file), dali2.load(dali2_access_file)};
    keep_as_loaded();
    if (problems[0] && dali2.foreign_root())
        return Failure(text_dali2_foreign_root, {in_quotes(*dali2.foreign_root())});
    std::string joined;
    for (const Result<>& problem : problems) {
        if (problem) continue;
        joined += (joined.empty() ? "" : "; ") + problem.reason();
    }
    if (joined.empty()) return {};
    return Failure(text_files_unreadable, {}, std::move(joined));
}

std::optional<std::string> DaliAccess::replace_question(const TextTable& texts) const {
    if (!dali2.foreign_root()) return std::nullopt;
    return fill_marks(texts[text_replace_foreign_root], {in_quotes(*dali2.foreign_root())});
}

std::optional<std::string>
DaliAccess::overwrite_question(const TextTable& texts,
                               const std::filesystem::path& dali_access_file,
                               const std::filesystem::path& dali2_access_file) const {
    return core::overwrite_question(
        texts, {{dali_access_file, on_disk_[0]}, {dali2_access_file, on_disk_[1]}});
}

// Must run after the tables are filled, or the loaded values themselves would count as changes.
void DaliAccess::keep_as_loaded() {
    loaded_devices_ = devices.grid();
    loaded_rules_ = dali2.rules();
    loaded_functions_ = dali2.functions();
}

bool DaliAccess::changed_since_load() const {
    return !devices.grid().same_data(loaded_devices_) || !dali2.rules().same_data(loaded_rules_) ||
           !dali2.functions().same_data(loaded_functions_);
}

WriteResult DaliAccess::save(const std::filesystem::path& dali_access_file,
                             const std::filesystem::path& dali2_access_file) const {
    const std::string device_xml = devices.file_xml();
    const std::string dali2_xml = dali2.file_xml();
    const std::array<FileContent, 2> files{
        {{dali_access_file, device_xml}, {dali2_access_file, dali2_xml}}};
    const Result<ProjectsLock> lock = ProjectsLock::for_saving(dali_access_file.parent_path());
    if (!lock) return lock.failure();
    return write_files_atomic(files);
}

} // namespace corvane::core
