#pragma once

#include "core/common/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::core {

// The most a project, settings or language file may hold; nothing written by hand or by this
// program comes near it, and it keeps a wrong file from taking all memory.
inline constexpr std::uintmax_t max_text_file_size = 64u << 20;

// Whether a read follows a link in the file's own place (the folders on the way are followed).
enum class Links { follow, refuse };

// Reads a whole file as bytes. Only a regular file is read, and it is opened without blocking,
// so a named pipe or a device in its place is refused at once instead of hanging or never
// ending. A file larger than max_size is refused with its size. With Links::refuse a link is
// refused in the open itself, so none put there meanwhile is followed (Windows: looked at just
// before). A failure's reason names the file and says why.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::uintmax_t max_size = max_text_file_size,
                              Links links = Links::follow);

// A file's bytes in a buffer that is not cleared before the read, for readers that parse it
// in place.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

// The same read as above into such a buffer.
Result<FileBytes> read_file_bytes(const std::filesystem::path& path,
                                  std::uintmax_t max_size = max_text_file_size);

// The same read of a file that may be absent: std::nullopt when nothing is there (the rule of
// presence.h, seen in the open itself), a failure when something is there but cannot be read
// or the path cannot be looked at.
Result<std::optional<FileBytes>>
read_file_bytes_if_present(const std::filesystem::path& path,
                           std::uintmax_t max_size = max_text_file_size);
Result<std::optional<std::string>>
read_file_if_present(const std::filesystem::path& path,
                     std::uintmax_t max_size = max_text_file_size);

// Who may read a file a write creates. A file that is replaced keeps the mode it had, except
// that a file that may hold a secret is never left readable by group or others.
enum class FileAccess {
    usual,      // as the process's umask says, like any file the user makes
    owner_only, // 0600, or stricter: the file may hold a secret (the broker's password, the key)
};

// One file of an atomic write.
struct FileContent {
    std::filesystem::path path;
    std::string_view bytes;
    FileAccess access = FileAccess::usual;
};

// The outcome of a write: done, or the reason it failed.
using WriteResult = Result<>;

// Replaces a file so that it holds either its old bytes or all of the new ones, never a mix:
// a temporary file in the same folder is written, flushed and synced, renamed over the target,
// and the folder is synced. On a failure at any step the old file is in place again and the
// temporary file is removed. The new file keeps the mode of the one it replaces (owner_only
// takes away what group and others had); a file that did not exist gets the access asked for.
// A link at path is itself replaced by the new file, as a file that did not exist; what it
// points to is left as it was. (Windows: the rights the folder passes on.)
WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                              FileAccess access = FileAccess::usual);

// The same for a set of files that belong together (the two DALI files): every temporary file
// is written and synced first, and only when all of them are safe on disk are they renamed over
// their targets. The previous files are kept aside meanwhile, so a failure at any step, a
// rename or the folder sync included, leaves every target as it was (a target that did not
// exist is removed again). Temporary and kept-aside files that interrupted writes of the same
// targets left behind are removed first. Against a crash between the renames, use
// write_folder_set.
WriteResult write_files_atomic(std::span<const FileContent> files);

// Replaces the files of one folder as a set that survives a crash as well as an error: after
// it, whatever happened, the folder holds every old file or every new one. files name their
// file within the folder (a plain name); other entries of the folder are kept.
//
// The new files are written into a fresh sibling folder, synced, and exchanged with the folder
// in one step (renameat2 RENAME_EXCHANGE on Linux). Where the system has no such exchange, the
// files are renamed one by one into the folder, inside a window marked by the file
// incomplete_set_marker: it is written before the first rename and removed after the last, so
// a reader that finds it knows the set may be mixed, and the next write repairs it.
// Temporary files and folders that interrupted writes left behind are removed first.
WriteResult write_folder_set(const std::filesystem::path& folder,
                             std::span<const FileContent> files);

// The file in a folder whose set is being replaced one file at a time.
inline constexpr std::string_view incomplete_set_marker = "SET_INCOMPLETE";

// The steps of an atomic write, named for tests that make one of them fail (or stop the
// program there). backup is the keeping aside of a target's previous content, before the
// renames.
enum class WriteStep {
    create,
    write,
    sync,
    close,
    backup,
    rename,
    sync_folder,
    create_folder,
    exchange,
    remove
};

// Test seam: while set, the hook is asked before each step and a true answer makes that step
// fail as if the system had refused it. Pass an empty function to remove it.
void set_write_fault_hook(std::function<bool(WriteStep, const std::filesystem::path&)> hook);

// Test seam: false makes write_folder_set take the marked one-by-one way, as on a system
// without a folder exchange.
void set_folder_exchange_enabled(bool enabled);

} // namespace corvane::core
