#pragma once

#include "core/common/file_io.h"
#include "core/common/folder_lock.h"
#include "core/common/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A project as one file to send (a zip archive, ".cvz"): the project files, optionally the
// flash history, and a manifest with the size and SHA-256 of every file.
namespace corvane::core::archive {

inline constexpr const char* file_extension = ".cvz";
inline constexpr const char* manifest_name = "manifest.xml";

// The most an archive may unpack to in all; each file is capped as the file reader caps it.
struct Limits {
    std::uintmax_t per_file = max_text_file_size;
    std::uintmax_t total = 256u << 20;
    std::size_t entries = 1024;
};

struct ExportOptions {
    // Blanks the broker's password, the TLS key and its password and the Wi-Fi key in every
    // ParGen.xml of the archive, and leaves out the history's bank files, which hold them too.
    bool without_secrets = false;
    // Adds the copies of the flash history (history/).
    bool with_history = false;
};

// Writes the archive of the project in project_dir, under the name project_name, atomically;
// owner-only unless it was made without secrets. when is the time the manifest gives.
WriteResult export_project(const std::filesystem::path& project_dir, std::string_view project_name,
                           const std::filesystem::path& archive_file, const ExportOptions& options,
                           std::chrono::system_clock::time_point when);

// One file of an archive, by its name in the archive ("ParGen.xml",
// "history/<copy>/bin/bank1.bin").
struct ArchiveFile {
    std::string name;
    std::string bytes;
};

// What the manifest says, and the checked files (the manifest not among them).
struct CheckedArchive {
    std::string software_version;
    std::string created;
    std::string project_name;
    bool without_secrets = false;
    bool with_history = false;
    std::vector<ArchiveFile> files;
};

// Reads and checks every entry of an archive, writing nothing: only the project's own names
// (no paths out of the project, no links, folders or foreign files), no duplicates (also in
// other letter case), every size within the limits as read (never as declared), and exactly the
// files the manifest lists, with its sizes and checksums. A damaged archive is refused with the
// zip library's reason.
Result<CheckedArchive> check_archive(std::string_view archive_bytes, const Limits& limits = {});
Result<CheckedArchive> check_archive_file(const std::filesystem::path& archive_file,
                                          const Limits& limits = {});

// The name of the folder in the projects folder that a project of this name would meet, in
// whatever letter case; std::nullopt when there is none, a failure when the folder cannot be
// read or looked at.
Result<std::optional<std::string>> existing_project(const std::filesystem::path& projects,
                                                    std::string_view name);

// Unpacks a checked archive as the project name (which must pass the project name rule) into
// the projects folder as a StagedFolder: into a hidden folder first, every file synced, then
// renamed into place, so a failure leaves nothing behind. A project of that name (in any
// letter case) is refused (text 106) unless replace is set; then it is moved aside until the
// new one is in place, and put back on any failure (after a crash, by the next run's sweep).
// The projects folder is locked throughout (ProjectsLock; text 5023 when another run holds it
// longer than wait). Gives the new project's folder.
Result<std::filesystem::path> import_project(const std::filesystem::path& projects,
                                             std::string_view name, const CheckedArchive& archive,
                                             bool replace, const LockWait& wait = {});

// ParGen.xml's text with every secret value blanked; a text that does not parse is refused,
// since its secrets could not be found.
Result<std::string> without_secrets(std::string_view par_gen_text);

} // namespace corvane::core::archive
