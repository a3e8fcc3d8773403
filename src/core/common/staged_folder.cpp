#include "core/common/staged_folder.h"

#include "core/common/file_io_internal.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace corvane::core {

namespace fs = std::filesystem;
namespace internal = file_io_internal;

namespace {

constexpr std::string_view making_tag = ".making-";
constexpr std::string_view replaced_tag = ".replaced-";

std::string reason_of(int err) {
    return std::generic_category().message(err);
}

void remove_tree(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A rename the tests can make fail, or stop the program at.
bool rename_step(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    if (internal::injected_fault(WriteStep::rename, to))
        ec = std::error_code(errno, std::generic_category());
    else
        fs::rename(from, to, ec);
    if (!ec) return true;
    error =
        "cannot rename " + utf8_from_path(from) + " to " + utf8_from_path(to) + ": " + ec.message();
    return false;
}

// A rename that never replaces what is at to: a plain rename would put a folder over an empty
// one of that name.
bool rename_new(const fs::path& from, const fs::path& to, std::string& error) {
    const auto refused = [&](int err) {
        error = "cannot rename " + utf8_from_path(from) + " to " + utf8_from_path(to) + ": " +
                reason_of(err);
        return false;
    };
    if (internal::injected_fault(WriteStep::rename, to)) return refused(errno);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return refused(errno);
#endif
#ifdef _WIN32
    // Windows never renames over a folder or over a file.
    if (::_wrename(from.c_str(), to.c_str()) == 0) return true;
    return refused(errno);
#else
    // A file system without the exchange-free rename: a look first, safe while the caller
    // holds the folder's lock.
    const Result<EntryType> there = look_up_entry(to);
    if (!there) {
        error = there.reason();
        return false;
    }
    if (*there != EntryType::absent) return refused(EEXIST);
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    return refused(errno);
#endif
}

// The name before the tag and the process id after it, in a name such as
// ".Hall 3.making-4711-0"; an empty name when it is not one of ours.
struct LeftoverName {
    std::string name;
    unsigned long long pid = 0;
};

LeftoverName parse_leftover(std::string_view entry, std::string_view tag) {
    if (!entry.starts_with('.')) return {};
    const std::size_t at = entry.rfind(tag);
    if (at == std::string_view::npos || at < 2) return {};
    const std::string_view name = entry.substr(1, at - 1);
    const unsigned long long pid =
        internal::leftover_pid(entry, std::string(".") + std::string(name) + std::string(tag));
    if (pid == 0) return {};
    return {std::string(name), pid};
}

bool process_gone(unsigned long long pid) {
    return pid != internal::process_id() && !internal::process_running(pid);
}

} // namespace

StagedFolder::StagedFolder(fs::path folder, fs::path target)
    : folder_(std::move(folder)), target_(std::move(target)) {}

StagedFolder::StagedFolder(StagedFolder&& other) noexcept
    : folder_(std::move(other.folder_)), target_(std::move(other.target_)),
      made_(std::move(other.made_)), placed_(other.placed_) {
    other.folder_.clear();
    other.placed_ = false;
}

StagedFolder::~StagedFolder() {
    if (!placed_) discard();
}

void StagedFolder::discard() {
    if (!folder_.empty()) remove_tree(folder_);
    folder_.clear();
}

Result<StagedFolder> StagedFolder::create(const fs::path& target, FileAccess access) {
    const fs::path folder = internal::temporary_name(target, making_tag);
    std::error_code ec;
    if (internal::injected_fault(WriteStep::create_folder, folder))
        ec = std::error_code(errno, std::generic_category());
    else if (!fs::create_directory(folder, ec) && !ec)
        ec = std::make_error_code(std::errc::file_exists);
    if (ec)
        return Failure::because("cannot create " + utf8_from_path(folder) + ": " + ec.message());
    if (access == FileAccess::owner_only) make_private_folder(folder);
    return StagedFolder(folder, target);
}

WriteResult StagedFolder::add_folder(const fs::path& relative, FileAccess access) {
    if (relative.empty()) return {};
    if (relative.has_root_path())
        return Failure::because("cannot create " + utf8_from_path(relative) +
                                ": not a path inside the folder");
    fs::path path = folder_;
    for (const fs::path& part : relative) {
        if (part == "." || part == "..")
            return Failure::because("cannot create " + utf8_from_path(relative) +
                                    ": not a path inside the folder");
        path /= part;
        std::error_code ec;
        if (internal::injected_fault(WriteStep::create_folder, path))
            ec = std::error_code(errno, std::generic_category());
        else if (!fs::create_directory(path, ec) && !ec)
            continue; // there already
        if (ec)
            return Failure::because("cannot create " + utf8_from_path(path) + ": " + ec.message());
        if (access == FileAccess::owner_only) make_private_folder(path);
        made_.push_back(path);
    }
    return {};
}

WriteResult StagedFolder::add_file(const fs::path& relative, std::string_view bytes,
                                   FileAccess access) {
    if (WriteResult folders = add_folder(relative.parent_path()); !folders) return folders;
    const fs::path path = folder_ / relative;
    internal::Staged written;
    std::string error;
    if (!internal::stage({path, bytes, access}, path, written, error))
        return Failure::because(std::move(error));
    return {};
}

WriteResult StagedFolder::sync_all() {
    std::string error;
    // The deepest first, so that every entry is durable before the folder that names it.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (!internal::sync_folder(*it, error)) return Failure::because(std::move(error));
    if (!internal::sync_folder(folder_, error)) return Failure::because(std::move(error));
    return {};
}

WriteResult StagedFolder::place() {
    if (WriteResult synced = sync_all(); !synced) {
        discard();
        return synced;
    }
    std::string error;
    if (!rename_new(folder_, target_, error)) {
        discard();
        return Failure::because(std::move(error));
    }
    placed_ = true;
    // The folder is in place; a parent that cannot be synced does not undo that.
    std::string not_synced;
    (void)internal::sync_folder(internal::folder_of(target_), not_synced);
    return {};
}

WriteResult StagedFolder::place_replacing(const fs::path& replaced) {
    if (WriteResult synced = sync_all(); !synced) {
        discard();
        return synced;
    }
    std::string error;
    const fs::path aside = internal::temporary_name(replaced, replaced_tag);
    if (!rename_step(replaced, aside, error)) {
        discard();
        return Failure::because(std::move(error));
    }
    if (!rename_new(folder_, target_, error)) {
        std::string put_back;
        if (!rename_step(aside, replaced, put_back))
            error += "; the replaced folder stays in " + utf8_from_path(aside) +
                     ", and goes back at the next use of the folder: " + put_back;
        discard();
        return Failure::because(std::move(error));
    }
    placed_ = true;
    std::string not_synced;
    (void)internal::sync_folder(internal::folder_of(target_), not_synced);
    remove_tree(aside);
    return {};
}

void StagedFolder::take_back() {
    if (!placed_) return;
    placed_ = false;
    const fs::path hidden = internal::temporary_name(target_, making_tag);
    std::string error;
    remove_tree(rename_step(target_, hidden, error) ? hidden : target_);
    folder_.clear();
}

void make_private_folder(const fs::path& folder) {
#ifndef _WIN32
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
#else
    (void)folder;
#endif
}

bool is_staged_folder_name(std::string_view name) {
    return !parse_leftover(name, making_tag).name.empty() ||
           !parse_leftover(name, replaced_tag).name.empty();
}

void sweep_staged_folders(const fs::path& parent) {
    std::vector<std::string> names;
    std::vector<fs::file_type> types;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(utf8_from_path(it->path().filename()));
        std::error_code type_ec;
        types.push_back(it->symlink_status(type_ec).type());
    }
    const auto taken = [&](const std::string& name) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return equal_ignoring_case(n, name); });
    };
    const std::size_t listed = names.size();
    for (std::size_t i = 0; i < listed; ++i) {
        const std::string entry = names[i];
        const fs::path path = parent / path_from_utf8(entry);
        const bool folder = types[i] == fs::file_type::directory;
        if (const LeftoverName making = parse_leftover(entry, making_tag);
            !making.name.empty() && process_gone(making.pid)) {
            if (folder || types[i] == fs::file_type::symlink) remove_tree(path);
            continue;
        }
        const LeftoverName aside = parse_leftover(entry, replaced_tag);
        if (!folder || aside.name.empty() || !process_gone(aside.pid)) continue;
        if (taken(aside.name)) {
            remove_tree(path);
            continue;
        }
        // The only copy of that folder: when it cannot go back now, it stays for the next sweep.
        std::string error;
        if (rename_step(path, parent / path_from_utf8(aside.name), error))
            names.push_back(aside.name);
    }
}

} // namespace corvane::core
