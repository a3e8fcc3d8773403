#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::core {

// Reads a whole file as bytes. On failure returns false and sets error to the file name and
// the system's reason.
bool read_file(const std::filesystem::path& path, std::string& out, std::string& error);

// One file of an atomic write.
struct FileContent {
    std::filesystem::path path;
    std::string_view bytes;
};

// The outcome of a write: ok, or the reason it failed.
struct WriteResult {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
};

// Replaces a file so that it holds either its old bytes or all of the new ones, never a mix:
// a temporary file in the same folder is written, flushed and synced, renamed over the target,
// and the folder is synced. On a failure at any step the old file is in place again and the
// temporary file is removed.
WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The same for a set of files that belong together (the three bank files, the two DALI
// files): every temporary file is written and synced first, and only when all of them are safe
// on disk are they renamed over their targets. The previous files are kept aside meanwhile, so
// a failure at any step, a rename or the folder sync included, leaves every target as it was
// (a target that did not exist is removed again).
WriteResult write_files_atomic(std::span<const FileContent> files);

// The steps of an atomic write, named for tests that make one of them fail. backup is the
// keeping aside of a target's previous content, before the renames.
enum class WriteStep { create, write, sync, close, backup, rename, sync_folder };

// Test seam: while set, the hook is asked before each step and a true answer makes that step
// fail as if the system had refused it. Pass an empty function to remove it.
void set_write_fault_hook(std::function<bool(WriteStep, const std::filesystem::path&)> hook);

} // namespace corvane::core
