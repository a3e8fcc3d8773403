#include "core/common/presence.h"

#include "core/common/path_util.h"

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

std::function<int(const fs::path&)>& lookup_hook() {
    static std::function<int(const fs::path&)> hook;
    return hook;
}

thread_local const FolderInMemory* folder_in_memory = nullptr;

Failure cannot_look(const fs::path& path, int err) {
    return Failure::because("cannot look at " + utf8_from_path(path) + ": " +
                            std::generic_category().message(err));
}

Result<EntryType> look(const fs::path& path, bool follow) {
    if (const FolderInMemory::Answer in_memory = FolderInMemory::answer_for(path);
        in_memory.covered) {
        if (in_memory.folder) return EntryType::folder;
        return in_memory.bytes ? EntryType::file : EntryType::absent;
    }
    if (const int err = injected_lookup_error(path); err != 0) {
        if (means_absent(err)) return EntryType::absent;
        return cannot_look(path, err);
    }
#ifdef _WIN32
    std::error_code ec;
    const fs::file_status status = follow ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found || ec == std::errc::no_such_file_or_directory ||
        ec == std::errc::not_a_directory)
        return EntryType::absent;
    if (ec) return Failure::because("cannot look at " + utf8_from_path(path) + ": " + ec.message());
    switch (status.type()) {
    case fs::file_type::regular:
        return EntryType::file;
    case fs::file_type::directory:
        return EntryType::folder;
    case fs::file_type::symlink:
        return EntryType::link;
    default:
        return EntryType::other;
    }
#else
    struct stat info {};
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        const int err = errno;
        if (means_absent(err)) return EntryType::absent;
        return cannot_look(path, err);
    }
    if (S_ISREG(info.st_mode)) return EntryType::file;
    if (S_ISDIR(info.st_mode)) return EntryType::folder;
    if (S_ISLNK(info.st_mode)) return EntryType::link;
    return EntryType::other;
#endif
}

} // namespace

bool means_absent(int err) {
    return err == ENOENT || err == ENOTDIR;
}

Result<EntryType> look_up(const fs::path& path) {
    return look(path, true);
}

Result<EntryType> look_up_entry(const fs::path& path) {
    return look(path, false);
}

void set_lookup_fault_hook(std::function<int(const fs::path&)> hook) {
    lookup_hook() = std::move(hook);
}

int injected_lookup_error(const fs::path& path) {
    return lookup_hook() ? lookup_hook()(path) : 0;
}

FolderInMemory::FolderInMemory(fs::path folder, std::vector<FileContent> files)
    : folder_(std::move(folder)), files_(std::move(files)), outer_(folder_in_memory) {
    folder_in_memory = this;
}

FolderInMemory::~FolderInMemory() {
    folder_in_memory = outer_;
}

FolderInMemory::Answer FolderInMemory::answer_for(const fs::path& path) {
    for (const FolderInMemory* f = folder_in_memory; f != nullptr; f = f->outer_) {
        if (path == f->folder_) return {true, true, nullptr};
        if (path.parent_path() != f->folder_) continue;
        for (const FileContent& file : f->files_)
            if (file.path == path.filename()) return {true, false, &file.bytes};
        return {true, false, nullptr};
    }
    return {};
}

} // namespace corvane::core
