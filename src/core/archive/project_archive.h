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

namespace corvane::core {
class TextTable;
}

// A project as one file to send (a zip archive, ".cvz"): the project files, optionally the
// flash history, and a manifest with the size and SHA-256 of every file.
namespace corvane::core {
class TextTable;
}

namespace corvane::core::archive {

inline constexpr const char* file_extension = ".cvz";
inline constexpr const char* manifest_name = "manifest.xml";

// The most an archive may hold: the check takes in no more, and the export makes no more, so
// whatever is exported can be imported. Each file is capped as the file reader caps it; total
// and entries count the manifest too.
struct Limits {
    std::uintmax_t per_file = max_text_file_size;
    std::uintmax_t total = 256u << 20;
    std::size_t entries = 1024;
    // The archive file itself: its entries, their headers and what deflate may add to them.
    std::uintmax_t file_size() const { return total + (16u << 20); }
};

struct ExportOptions {
    // Blanks the broker's password, the TLS key and its password and the Wi-Fi key in every
    // ParGen.xml of the archive, and leaves out the history's bank files, which hold them too.
    bool without_secrets = false;
    // Adds the copies of the flash history (history/).
    bool with_history = false;
};

// What an export left out, besides the history's bank files an export without secrets never
// holds. The manifest lists it too.
struct ExportReport {
    // Links, by the names they would have in the archive ("history/<copy>/ParGen.xml", or
    // "history" for the folder): a link is never followed, so nothing outside the project goes.
    std::vector<std::string> links;
    // History jobs that do not parse, so their local paths could not be taken out (only without
    // secrets).
    std::vector<std::string> unreadable_jobs;
    // The oldest history copies that would have taken the archive beyond the limits.
    std::size_t old_copies = 0;
    bool operator==(const ExportReport&) const = default;
};

// Writes the archive of the project in project_dir, under the name project_name, atomically;
// owner-only unless it was made without secrets. when is the time the manifest gives. Without
// secrets, the history jobs name the files by their place in the copy ("bin/bank1.bin") or by
// their name alone, not by the paths of this machine. A project whose own files already exceed
// the limits is refused; history copies are taken newest first while they fit.
Result<ExportReport>
export_project(const std::filesystem::path& project_dir, std::string_view project_name,
               const std::filesystem::path& archive_file, const ExportOptions& options,
               std::chrono::system_clock::time_point when, const Limits& limits = {});

// One line for each thing the export left out, in the words of the text table; none when it
// left out nothing.
std::vector<std::string> export_notes(const TextTable& texts, const ExportReport& report,
                                      const Limits& limits = {});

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
// whatever letter case and with its accents typed either way (same_project_name);
// std::nullopt when there is none, a failure when the folder cannot be read or looked at.
Result<std::optional<std::string>> existing_project(const std::filesystem::path& projects,
                                                    std::string_view name);

// What an import that replaces a project keeps of it, and what goes with its old files.
struct Replacement {
    // The replaced project's folder name.
    std::string project;
    // Its flash history (history/) is kept whole: it is the record of what its converter
    // received. The archive's own copies are then left out.
    bool keeps_history = false;
    std::size_t history_copies = 0;
    std::size_t archive_copies_left_out = 0;
    // The secrets its ParGen.xml holds (element names), when the archive was made without
    // them: the import keeps them unless told not to; after it, those it kept.
    std::vector<std::string_view> secrets;
    // The other entries of its folder, which go with it ("bin/" when it holds the compiled
    // banks, a file put there by hand), by name.
    std::vector<std::string> removed;
};

// What importing the archive as the project name would replace; std::nullopt when no project
// of that name (in any letter case) exists.
Result<std::optional<Replacement>> replacement(const std::filesystem::path& projects,
                                               std::string_view name,
                                               const CheckedArchive& archive);

struct ImportOptions {
    // Replaces a project of that name; without it, one is refused (text 106).
    bool replace = false;
    // Keeps the replaced project's secrets when the archive holds none.
    bool keep_secrets = true;
};

// A project that was imported: its folder, and what it kept of the project it replaced.
struct Imported {
    std::filesystem::path folder;
    std::optional<Replacement> replaced;
};

// Unpacks a checked archive as the project name (which must pass the project name rule) into
// the projects folder as a StagedFolder: into a hidden folder first, every file synced, then
// renamed into place, so a failure leaves nothing behind. A project of that name (in any letter
// case) is refused (text 106) unless options.replace is set; then what replacement() says it
// keeps is copied into the new folder, the old one is moved aside until the new one is in
// place, and put back on any failure (after a crash, by the next run's sweep). The projects
// folder is locked throughout (ProjectsLock; text 5023 when another run holds it longer than
// wait).
Result<Imported> import_project(const std::filesystem::path& projects, std::string_view name,
                                const CheckedArchive& archive, const ImportOptions& options,
                                const LockWait& wait = {});

// The question before an import replaces a project: what is kept and what goes.
std::string replace_question(const TextTable& texts, const Replacement& replacement);
// The question whether to keep the replaced project's secrets, naming them.
std::string keep_secrets_question(const TextTable& texts, const Replacement& replacement);
// What an import did, and where.
std::string imported_text(const TextTable& texts, std::string_view name,
                          const std::filesystem::path& archive_file, const Imported& imported);
// What an export did, and where the file went.
std::string exported_text(const TextTable& texts, std::string_view name,
                          const std::filesystem::path& archive_file, const ExportOptions& options);

// ParGen.xml's text with every secret value blanked; a text that does not parse is refused,
// since its secrets could not be found.
Result<std::string> without_secrets(std::string_view par_gen_text);

} // namespace corvane::core::archive
