#pragma once

#include "core/common/file_io.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Every hand-over of a bank set to the updater leaves a copy in the project's history folder,
// so that what the converter holds can later be compared with the project as it stands.
inline constexpr const char* history_folder_name = "history";
inline constexpr std::size_t flash_history_limit = 20;
// The file of a copy that says how the updater's run ended.
inline constexpr const char* flash_result_file_name = "updater_result.txt";

// One hand-over, as the update step saw it.
struct FlashRecord {
    std::filesystem::path project_dir;
    std::filesystem::path job_file; // the updater job that was handed over
    std::optional<int> exit_code;   // the updater's exit code, when it ended in time
    std::string outcome;            // how the run ended: "ended", "still running", "not started"
    std::chrono::system_clock::time_point when;
};

// The time part of a copy's name for this moment: UTC date and time, "2026-12-14T16-55-03Z",
// a valid file name on every system.
std::string flash_copy_name(std::chrono::system_clock::time_point when);

// A copy's name as this program makes it: the time, then "_" and a sequence number from 1 to
// 999999 ("2026-12-14T16-55-03Z_000042"). Copies of earlier versions carry no number, and a
// second one within a second "-2", "-3", ... Anything else in history/ is not a copy, a number
// out of that range included.
struct FlashCopyName {
    std::string time;
    int same_second = 1;
    std::optional<int> sequence;
};
std::optional<FlashCopyName> parse_flash_copy_name(std::string_view name);

// Copies the four project files that exist, the three bank files (under bin/), the job and the
// updater's result into a new copy in history/, then removes the oldest copies beyond the
// limit, never the new one. The copies are ordered by their sequence number, which only grows,
// so a clock set back cannot make the newest copy look old. The copy is written in a hidden
// folder and renamed into place, so a half-written copy is never listed; leftovers of an
// interrupted copy are removed by the next one. Only the project's own history folder is used:
// when history/ is a link or not a folder, nothing is recorded or removed, and the failure says
// why. Copies and their folders are readable by the owner only (they hold the secrets of the
// settings). When the history holds copy number 999999, no copy is made and the failure says
// so. On success copy_dir (when given) is the new copy's folder.
WriteResult record_flash(const FlashRecord& record, std::filesystem::path* copy_dir = nullptr);

// The project's copies, oldest first: the folders of history/ named as copies, links not
// followed. None when history/ is not the project's own folder.
std::vector<std::filesystem::path> flash_history(const std::filesystem::path& project_dir);

// The bin folder of a copy, when it holds all three bank files; otherwise the copy is damaged
// and the failure says which file is missing.
Result<std::filesystem::path> flash_copy_banks(const std::filesystem::path& copy);

// The newest copy, if there is one.
std::optional<std::filesystem::path> last_flash(const std::filesystem::path& project_dir);

} // namespace corvane::core
