// A set of files replaced as a whole folder, safe against a crash at any point.

#include "core/common/file_io.h"
#include "core/common/file_io_internal.h"
#include "core/common/presence.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace corvane::core {

namespace fs = std::filesystem;
using namespace file_io_internal;

namespace {

std::atomic<bool> exchange_enabled{true};

// The sibling folder a set is written into: "." + folder name + ".set" + process id + "-" + n.
constexpr std::string_view set_folder_tag = ".set";
constexpr std::string_view temporary_tag = ".tmp";

constexpr std::string_view marker_text =
    "The files of this folder are being replaced one by one, or their replacement was "
    "interrupted: they may not belong together. Write them again (compile the project).\n";

bool in_set(const fs::path& name, std::span<const FileContent> files) {
    for (const FileContent& file : files) {
        if (file.path == name) return true;
    }
    return false;
}

// A folder left behind by an interrupted write may still hold entries that are not part of
// the set, such as a file the user keeps beside it; they go back unless the folder has one of
// that name. The set's files, the marker and temporary files are what the write replaced.
// False when one could not be looked at: the folder then stays for the next write.
bool recover_other_entries(const fs::path& leftover, const fs::path& folder,
                           std::span<const FileContent> files) {
    std::error_code ec;
    bool all = true;
    for (fs::directory_iterator it(leftover, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        const std::string text = name.string();
        if (in_set(name, files) || text == incomplete_set_marker ||
            (text.starts_with(".") && text.find(temporary_tag) != std::string::npos))
            continue;
        const Result<EntryType> there = look_up_entry(folder / name);
        if (!there) {
            all = false;
            continue;
        }
        std::error_code rename_error;
        if (*there == EntryType::absent) fs::rename(it->path(), folder / name, rename_error);
    }
    return all;
}

void remove_set_folder(const fs::path& leftover, const fs::path& folder,
                       std::span<const FileContent> files) {
    std::error_code ec;
    const Result<EntryType> kind = look_up_entry(leftover);
    if (!kind || *kind != EntryType::folder) return;
    if (!recover_other_entries(leftover, folder, files)) return;
    if (injected_fault(WriteStep::remove, leftover)) return;
    fs::remove_all(leftover, ec);
}

// What interrupted writes left: set folders beside the folder, temporary files inside it.
void remove_debris(const fs::path& folder, std::span<const FileContent> files) {
    remove_leftovers(folder, set_folder_tag,
                     [&](const fs::path& leftover) { remove_set_folder(leftover, folder, files); });
    for (const FileContent& file : files)
        remove_leftovers(folder / file.path, temporary_tag, remove_quietly);
    remove_leftovers(folder / incomplete_set_marker, temporary_tag, remove_quietly);
}

enum class Outcome { done, unsupported, failed };

// rename() with the system's own form of a path: Windows names are wide.
int rename_path(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    return ::_wrename(from.c_str(), to.c_str());
#else
    return std::rename(from.c_str(), to.c_str());
#endif
}

#if defined(__linux__) && defined(RENAME_EXCHANGE)
constexpr bool system_can_exchange = true;
#else
constexpr bool system_can_exchange = false;
#endif

Outcome exchange_folders(const fs::path& fresh, const fs::path& folder) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (injected_fault(WriteStep::exchange, folder)) return Outcome::failed;
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
        return Outcome::done;
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? Outcome::unsupported
                                                                  : Outcome::failed;
#else
    (void)fresh;
    (void)folder;
    return Outcome::unsupported;
#endif
}

// The set written into a fresh sibling folder, which then takes the folder's place in one step.
Outcome write_by_exchange(const fs::path& folder, std::span<const FileContent> files,
                          std::string& error) {
    const fs::path fresh = temporary_name(folder, set_folder_tag);
    std::error_code ec;
    if (injected_fault(WriteStep::create_folder, fresh) || !fs::create_directory(fresh, ec)) {
        error = describe("cannot create a folder for the new", folder, ec ? ec.value() : errno);
        return Outcome::failed;
    }
    const auto give_up = [&] {
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        return Outcome::failed;
    };
    const Result<EntryType> kind = look_up(folder);
    if (!kind) {
        error = kind.reason();
        return give_up();
    }
    const bool existed = *kind == EntryType::folder;
    if (existed) fs::permissions(fresh, fs::status(folder, ec).permissions(), ec);
    for (const FileContent& file : files) {
        Staged staged;
        if (!stage({folder / file.path, file.bytes, file.access}, fresh / file.path, staged, error))
            return give_up();
    }
    if (!sync_folder(fresh, error)) return give_up();

    if (existed) {
        const Outcome exchanged = exchange_folders(fresh, folder);
        if (exchanged == Outcome::failed) error = describe("cannot replace", folder, errno);
        if (exchanged != Outcome::done) {
            give_up();
            return exchanged;
        }
    } else if (injected_fault(WriteStep::rename, folder) || rename_path(fresh, folder) != 0) {
        error = describe("cannot create", folder, errno);
        return give_up();
    }
    // The set is in place; what follows only tidies up.
    const bool synced = sync_folder(folder_of(folder), error);
    if (existed) remove_set_folder(fresh, folder, files);
    return synced ? Outcome::done : Outcome::failed;
}

// The set renamed file by file into the folder, inside the window the marker shows.
WriteResult write_with_marker(const fs::path& folder, std::span<const FileContent> files) {
    std::string error;
    const auto failed = [&error] { return Failure::because(std::move(error)); };
    std::vector<Staged> staged;
    const auto remove_temporaries = [&](std::size_t from) {
        for (std::size_t j = from; j < staged.size(); ++j)
            remove_quietly(staged[j].temp);
    };
    for (const FileContent& file : files) {
        const fs::path target = folder / file.path;
        Staged one;
        if (!stage({target, file.bytes, file.access}, temporary_name(target, temporary_tag), one,
                   error)) {
            remove_temporaries(0);
            return failed();
        }
        staged.push_back(std::move(one));
    }
    const fs::path marker = folder / incomplete_set_marker;
    Staged marked;
    if (!stage({marker, marker_text}, temporary_name(marker, temporary_tag), marked, error) ||
        !replace(marked, error) || !sync_folder(folder, error)) {
        remove_quietly(marked.temp);
        remove_temporaries(0);
        return failed();
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (!replace(staged[i], error)) {
            remove_temporaries(i);
            if (i == 0) {
                remove_quietly(marker);
            } else {
                error += " (the files before it were already replaced; the folder is "
                         "marked incomplete until the next write)";
            }
            return failed();
        }
    }
    if (!sync_folder(folder, error)) return failed();
    if (injected_fault(WriteStep::remove, marker) || !fs::remove(marker)) {
        error = describe("cannot remove", marker, errno);
        return failed();
    }
    if (!sync_folder(folder, error)) return failed();
    return {};
}

} // namespace

WriteResult write_folder_set(const fs::path& given, std::span<const FileContent> files) {
    std::error_code ec;
    // A folder reached through a link is replaced where it lies; the link stays.
    fs::path folder = given;
    if (fs::is_symlink(given, ec)) {
        folder = fs::canonical(given, ec);
        if (ec) return Failure::because("cannot replace " + given.string() + ": " + ec.message());
    }
    const Result<EntryType> kind = look_up(folder);
    if (!kind) return kind.failure();
    if (*kind != EntryType::absent && *kind != EntryType::folder)
        return Failure::because("cannot replace " + folder.string() + ": it is not a folder");
    fs::create_directories(folder_of(folder), ec);
    if (ec)
        return Failure::because("cannot create the folder " + folder_of(folder).string() + ": " +
                                ec.message());

    remove_debris(folder, files);
    if (system_can_exchange && exchange_enabled) {
        // A file system without the exchange answers so at the exchange itself.
        std::string error;
        switch (write_by_exchange(folder, files, error)) {
        case Outcome::done:
            return {};
        case Outcome::failed:
            return Failure::because(error);
        case Outcome::unsupported:
            break;
        }
    }
    fs::create_directories(folder, ec);
    if (ec)
        return Failure::because("cannot create the folder " + folder.string() + ": " +
                                ec.message());
    return write_with_marker(folder, files);
}

void set_folder_exchange_enabled(bool enabled) {
    exchange_enabled = enabled;
}

} // namespace corvane::core
