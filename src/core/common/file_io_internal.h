#pragma once

// The steps of an atomic write, shared by file_io.cpp (single files and sets of files) and
// file_set.cpp (a set replaced as a whole folder). Not part of the public interface.

#include "core/common/file_io.h"
#include "core/common/path_util.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::core::file_io_internal {

// True when a test asked this step to fail; errno is then set as the system would.
bool injected_fault(WriteStep step, const std::filesystem::path& path);

std::string describe(std::string_view what, const std::filesystem::path& path, int err);
std::filesystem::path folder_of(const std::filesystem::path& path);

// This process's id, and whether the process with an id found in a leftover name still runs.
unsigned long long process_id();
bool process_running(unsigned long long pid);

// A name beside target, starting with "." + target's name + tag, that no other writer uses at
// the same time: the process id and a counter follow the tag.
std::filesystem::path temporary_name(const std::filesystem::path& target, std::string_view tag);

// Removes what interrupted writes of target left in its folder: entries named
// "." + target's name + tag + "<pid>-<n>" whose process no longer runs. remove is called for
// each one found (so a folder can be emptied with care first).
template <typename Remove>
void remove_leftovers(const std::filesystem::path& target, std::string_view tag, Remove&& remove);

// A temporary file written, synced and closed, waiting to be renamed over its target.
struct Staged {
    std::filesystem::path target;
    std::filesystem::path temp;
};

void remove_quietly(const std::filesystem::path& path);
// Writes file.bytes into a new file at temp, flushed and synced; messages name file.path.
bool stage(const FileContent& file, const std::filesystem::path& temp, Staged& staged,
           std::string& error);
bool replace(const Staged& staged, std::string& error);
// Makes renames in the folder durable.
bool sync_folder(const std::filesystem::path& folder, std::string& error);

// The process id in a leftover's name after prefix, or 0 when the name is not one.
unsigned long long leftover_pid(std::string_view name, std::string_view prefix);

template <typename Remove>
void remove_leftovers(const std::filesystem::path& target, std::string_view tag, Remove&& remove) {
    const std::string prefix = "." + utf8_from_path(target.filename()) + std::string(tag);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_of(target), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = utf8_from_path(it->path().filename());
        const unsigned long long pid = leftover_pid(name, prefix);
        if (pid != 0 && (pid == process_id() || !process_running(pid))) remove(it->path());
    }
}

} // namespace corvane::core::file_io_internal
