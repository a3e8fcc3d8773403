#pragma once

#include "core/common/file_io.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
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

// The name of a copy made at this moment: UTC date and time, "2026-12-14T16-55-03Z", which
// sorts in time order and is a valid file name on every system.
std::string flash_copy_name(std::chrono::system_clock::time_point when);

// Copies the four project files that exist, the three bank files (under bin/), the job and the
// updater's result into history/<date-time>/, then removes the oldest copies beyond the limit.
// The copy is written in a hidden folder and renamed into place, so a half-written copy is
// never listed; leftovers of an interrupted copy are removed by the next one. On success
// copy_dir (when given) is the new copy's folder.
WriteResult record_flash(const FlashRecord& record, std::filesystem::path* copy_dir = nullptr);

// The project's copies, oldest first.
std::vector<std::filesystem::path> flash_history(const std::filesystem::path& project_dir);

// The newest copy, if there is one.
std::optional<std::filesystem::path> last_flash(const std::filesystem::path& project_dir);

} // namespace corvane::core
