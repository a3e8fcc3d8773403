#include "core/common/file_io.h"

#include "core/common/file_io_internal.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

std::function<bool(WriteStep, const fs::path&)>& fault_hook() {
    static std::function<bool(WriteStep, const fs::path&)> hook;
    return hook;
}

// err is an errno value. On Windows the system category reads its numbers as Windows error
// codes, another numbering, so the C library's own texts are taken.
std::string reason(int err) {
    return std::generic_category().message(err);
}

} // namespace

namespace file_io_internal {

bool injected_fault(WriteStep step, const fs::path& path) {
    if (fault_hook() && fault_hook()(step, path)) {
        errno = EIO;
        return true;
    }
    return false;
}

std::string describe(std::string_view what, const fs::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + reason(err);
}

fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

unsigned long long process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long long>(getpid());
#endif
}

bool process_running(unsigned long long pid) {
    // A number no process id can be (a time stamp where an earlier version put one) names no
    // running process; a cast of it could name a whole group of them.
#ifdef _WIN32
    if (pid > std::numeric_limits<DWORD>::max()) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    if (pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

fs::path temporary_name(const fs::path& target, std::string_view tag) {
    static std::atomic<unsigned> counter{0};
    // Built as UTF-8 and turned into a path as such: on Windows a path made from a narrow string
    // reads it in the ANSI code page, which would garble (or lose) letters of the target's name.
    const std::string name = "." + utf8_from_path(target.filename()) + std::string(tag) +
                             std::to_string(process_id()) + "-" +
                             std::to_string(counter.fetch_add(1));
    return folder_of(target) / path_from_utf8(name);
}

unsigned long long leftover_pid(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    unsigned long long pid = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || end == name.data() + name.size() || *end != '-') return 0;
    name.remove_prefix(static_cast<std::size_t>(end - name.data()) + 1);
    unsigned long long n = 0;
    const auto [last, err2] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (err2 != std::errc() || last != name.data() + name.size()) return 0;
    return pid;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Names of the previous files kept aside during a set write; a crash may leave one behind, and
// the next write of the same target removes it.
constexpr std::string_view backup_tag = ".bak";

// The previous content of a target, kept aside while a set is being replaced, so that a
// failure part-way can put every file back as it was.
struct Kept {
    fs::path target;
    fs::path backup; // empty: the target did not exist
};

// A second name for the old file (a hard link; a copy where the file system has none), so it
// survives the rename over its target. The target itself never goes missing on the way.
bool keep_previous(const fs::path& target, Kept& kept, std::string& error) {
    kept.target = target;
    const Result<EntryType> there = look_up_entry(target);
    if (!there) {
        error = there.reason();
        return false;
    }
    if (*there == EntryType::absent) return true;
    std::error_code ec;
    const fs::path backup = temporary_name(target, backup_tag);
    if (injected_fault(WriteStep::backup, target)) {
        error = describe("cannot keep the previous content of", target, errno);
        return false;
    }
#ifdef _WIN32
    // A copy, not a hard link: a link shares the target's open state, so while another program
    // holds the target open without delete sharing, the link could not be removed again.
    ec = std::make_error_code(std::errc::not_supported);
#else
    fs::create_hard_link(target, backup, ec);
#endif
    if (ec) {
        remove_quietly(backup);
        fs::copy_file(target, backup, ec);
        if (ec) {
            remove_quietly(backup);
            error = "cannot keep the previous content of " + target.string() + ": " + ec.message();
            return false;
        }
    }
    kept.backup = backup;
    return true;
}

// Puts the previous files back over the new ones, last first; false when one could not be.
bool put_back(std::span<Kept> kept) {
    bool all = true;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        std::error_code ec;
        if (it->backup.empty()) {
            fs::remove(it->target, ec);
        } else {
            fs::rename(it->backup, it->target, ec);
            if (!ec) it->backup.clear();
        }
        if (ec) all = false;
    }
    return all;
}

// Drops the kept copies once they are no longer needed.
void discard(std::span<Kept> kept) {
    for (Kept& k : kept) {
        if (!k.backup.empty()) remove_quietly(k.backup);
        k.backup.clear();
    }
}

#ifdef _WIN32

bool stage(const FileContent& file, const fs::path& temp, Staged& staged, std::string& error) {
    staged.target = file.path;
    staged.temp = temp;
    int fd = -1;
    if (injected_fault(WriteStep::create, file.path) ||
        _wsopen_s(&fd, staged.temp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW,
                  _S_IREAD | _S_IWRITE) != 0) {
        error = describe("cannot create a temporary file for", file.path, errno);
        return false;
    }
    const char* data = file.bytes.data();
    std::size_t left = file.bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(left, 1u << 30));
        const int n = injected_fault(WriteStep::write, file.path) ? -1 : _write(fd, data, chunk);
        if (n <= 0) {
            error = describe("cannot write", file.path, errno);
            ok = false;
        } else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (ok && (injected_fault(WriteStep::sync, file.path) || _commit(fd) != 0)) {
        error = describe("cannot flush", file.path, errno);
        ok = false;
    }
    if (injected_fault(WriteStep::close, file.path) | (_close(fd) != 0)) {
        if (ok) error = describe("cannot close", file.path, errno);
        ok = false;
    }
    if (!ok) remove_quietly(staged.temp);
    return ok;
}

bool replace(const Staged& staged, std::string& error) {
    if (injected_fault(WriteStep::rename, staged.target) ||
        !MoveFileExW(staged.temp.c_str(), staged.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot replace " + staged.target.string() + ": " +
                std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

// MOVEFILE_WRITE_THROUGH already makes the rename durable; the step stays for the tests.
bool sync_folder(const fs::path& folder, std::string& error) {
    if (injected_fault(WriteStep::sync_folder, folder)) {
        error = describe("cannot flush the folder", folder, errno);
        return false;
    }
    return true;
}

#else

bool write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        if (injected_fault(WriteStep::write, path)) return false;
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool stage(const FileContent& file, const fs::path& temp, Staged& staged, std::string& error) {
    staged.target = file.path;
    staged.temp = temp;
    // A file that is replaced keeps its mode, so a user's 0600 stays 0600; one that may hold a
    // secret loses what group and others had. The temporary file is private until it has its
    // mode. A new file takes the umask, as a file written directly would, unless it may hold a
    // secret. A link at the target is replaced by the file itself, never written through, so
    // the mode of whatever it points to counts for nothing.
    struct stat replaced {};
    const bool replaces = ::lstat(file.path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    const mode_t kept_mode =
        replaced.st_mode & (file.access == FileAccess::owner_only ? 0700 : 0777);
    const bool usual_new = !replaces && file.access == FileAccess::usual;
    const int fd = injected_fault(WriteStep::create, file.path)
                       ? -1
                       : ::open(staged.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                usual_new ? 0666 : 0600);
    if (fd < 0) {
        error = describe("cannot create a temporary file for", file.path, errno);
        return false;
    }
    bool ok = true;
    if (replaces && ::fchmod(fd, kept_mode) != 0) {
        error = describe("cannot keep the mode of", file.path, errno);
        ok = false;
    } else if (!write_all(fd, file.bytes, file.path)) {
        error = describe("cannot write", file.path, errno);
        ok = false;
    } else if (injected_fault(WriteStep::sync, file.path) || ::fsync(fd) != 0) {
        error = describe("cannot flush", file.path, errno);
        ok = false;
    }
    const bool close_failed = injected_fault(WriteStep::close, file.path) || ::close(fd) != 0;
    if (close_failed && ok) {
        error = describe("cannot close", file.path, errno);
        ok = false;
    }
    if (!ok) remove_quietly(staged.temp);
    return ok;
}

bool replace(const Staged& staged, std::string& error) {
    if (injected_fault(WriteStep::rename, staged.target) ||
        std::rename(staged.temp.c_str(), staged.target.c_str()) != 0) {
        error = describe("cannot replace", staged.target, errno);
        return false;
    }
    return true;
}

// Makes the renames themselves durable. File systems that cannot sync a folder say so with
// EINVAL; the data is then as safe as that file system allows, which is not an error.
bool sync_folder(const fs::path& folder, std::string& error) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = describe("cannot open the folder", folder, errno);
        return false;
    }
    const bool failed = injected_fault(WriteStep::sync_folder, folder) || ::fsync(fd) != 0;
    const int err = errno;
    ::close(fd);
    if (failed && err != EINVAL) {
        error = describe("cannot flush the folder", folder, err);
        return false;
    }
    return true;
}

#endif

} // namespace file_io_internal

using namespace file_io_internal;

namespace {

// Temporary files are "." + the target's name + ".tmp" + process id + "-" + counter.
constexpr std::string_view temporary_tag = ".tmp";

std::string too_large(const fs::path& path, std::uintmax_t size, std::uintmax_t max_size) {
    return "cannot read " + path.string() + ": it has " + std::to_string(size) +
           " bytes, more than the " + std::to_string(max_size) + " this program reads";
}

std::string not_regular(const fs::path& path, bool folder) {
    return "cannot read " + path.string() +
           (folder ? ": it is a folder" : ": it is not a regular file");
}

std::string a_link(const fs::path& path) {
    return "cannot read " + path.string() + ": it is a link, which is not followed";
}

} // namespace

// The read_into functions below fill out, or set error and return false; read_file and
// read_file_bytes give their outcome as a Result.

#ifdef _WIN32

static bool read_into(const fs::path& path, std::string& out, std::string& error,
                      std::uintmax_t max_size, Links links = Links::follow) {
    out.clear();
    std::error_code ec;
    // Between this look and the open a link could still be put there; Windows opens files by
    // name only.
    if (links == Links::refuse && fs::is_symlink(fs::symlink_status(path, ec))) {
        error = a_link(path);
        return false;
    }
    const fs::file_status status = fs::status(path, ec);
    if (!ec && status.type() != fs::file_type::regular) {
        error = not_regular(path, status.type() == fs::file_type::directory);
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(_wfopen(path.c_str(), L"rb"),
                                                         &std::fclose);
    if (!file) {
        error = describe("cannot open", path, errno);
        return false;
    }
    const auto size = fs::file_size(path, ec);
    if (!ec && size > max_size) {
        error = too_large(path, size, max_size);
        return false;
    }
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        out.append(chunk, n);
        if (out.size() > max_size) {
            error = too_large(path, out.size(), max_size);
            return false;
        }
    }
    if (std::ferror(file.get())) {
        error = describe("cannot read", path, errno);
        return false;
    }
    return true;
}

static bool read_into(const fs::path& path, FileBytes& out, std::string& error,
                      std::uintmax_t max_size) {
    out = FileBytes{};
    std::string text;
    if (!read_into(path, text, error, max_size)) return false;
    out.data.reset(new char[text.size() + 1]);
    std::memcpy(out.data.get(), text.data(), text.size());
    out.size = text.size();
    return true;
}

#else

namespace {

// Reads a whole regular file, opened without blocking, into storage that grow(n) provides:
// it returns room for n bytes that keeps the bytes read so far. Sets filled to the bytes read.
template <typename Grow>
bool read_regular_file(const fs::path& path, std::string& error, std::uintmax_t max_size,
                       std::size_t& filled, Grow&& grow, bool* missing = nullptr,
                       Links links = Links::follow) {
    filled = 0;
    // O_NONBLOCK: opening a named pipe must not wait for a writer; the type is checked next.
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } const file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                          (links == Links::refuse ? O_NOFOLLOW : 0))};
    const int fd = file.fd;
    if (fd < 0 && links == Links::refuse && errno == ELOOP) {
        error = a_link(path);
        return false;
    }
    if (fd < 0) {
        // No file there, as a stat would say: nothing by that name, or a part of the path
        // that is not a folder.
        if (missing != nullptr) *missing = means_absent(errno);
        error = describe("cannot open", path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = describe("cannot read", path, errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = not_regular(path, S_ISDIR(info.st_mode));
        return false;
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > max_size) {
        error = too_large(path, size, max_size);
        return false;
    }
    // The whole file in one read as a rule; a file that grew meanwhile is read on, up to the cap.
    std::size_t capacity = static_cast<std::size_t>(size) + 1;
    char* data = grow(capacity);
    for (;;) {
        if (filled == capacity) {
            if (filled > max_size) {
                error = too_large(path, filled, max_size);
                return false;
            }
            capacity =
                static_cast<std::size_t>(std::min<std::uintmax_t>(max_size + 1, filled * 2 + 4096));
            data = grow(capacity);
        }
        const std::size_t wanted = capacity - filled;
        const ssize_t n = ::read(fd, data + filled, wanted);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = describe("cannot read", path, errno);
            return false;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
        // A regular file gives fewer bytes than asked only at its end: once the size the file
        // had when opened is read short of the byte asked beyond it, no read is needed to see
        // the end. A file that grew gives that byte too, and is read on.
        if (static_cast<std::size_t>(n) < wanted && filled == size) break;
    }
    if (filled > max_size) {
        error = too_large(path, filled, max_size);
        return false;
    }
    return true;
}

} // namespace

static bool read_into(const fs::path& path, std::string& out, std::string& error,
                      std::uintmax_t max_size, Links links = Links::follow) {
    out.clear();
    std::size_t filled = 0;
    const bool ok = read_regular_file(
        path, error, max_size, filled,
        [&](std::size_t n) {
            out.resize(n);
            return out.data();
        },
        nullptr, links);
    out.resize(ok ? filled : 0);
    return ok;
}

static bool read_into(const fs::path& path, FileBytes& out, std::string& error,
                      std::uintmax_t max_size, bool* missing = nullptr) {
    out = FileBytes{};
    std::size_t filled = 0;
    // The buffer is not cleared first: the read fills it.
    const bool ok = read_regular_file(
        path, error, max_size, filled,
        [&](std::size_t n) {
            std::unique_ptr<char[]> bigger(new char[n]);
            if (filled > 0) std::memcpy(bigger.get(), out.data.get(), filled);
            out.data = std::move(bigger);
            return out.data.get();
        },
        missing);
    if (ok)
        out.size = filled;
    else
        out = FileBytes{};
    return ok;
}

#endif

namespace {

// A file of a folder held in memory (FolderInMemory), read as the disk's would be.
Result<std::string_view> read_in_memory(const fs::path& path, const FolderInMemory::Answer& answer,
                                        std::uintmax_t max_size) {
    if (answer.folder) return Failure::because(not_regular(path, true));
    if (!answer.bytes) return Failure::because(describe("cannot open", path, ENOENT));
    if (answer.bytes->size() > max_size)
        return Failure::because(too_large(path, answer.bytes->size(), max_size));
    return *answer.bytes;
}

FileBytes bytes_of(std::string_view text) {
    FileBytes out;
    out.data.reset(new char[text.size() + 1]);
    std::memcpy(out.data.get(), text.data(), text.size());
    out.size = text.size();
    return out;
}

} // namespace

Result<std::string> read_file(const fs::path& path, std::uintmax_t max_size, Links links) {
    if (const FolderInMemory::Answer held = FolderInMemory::answer_for(path); held.covered) {
        const Result<std::string_view> bytes = read_in_memory(path, held, max_size);
        if (!bytes) return bytes.failure();
        return std::string(*bytes);
    }
    std::string out;
    std::string error;
    if (!read_into(path, out, error, max_size, links)) return Failure::because(std::move(error));
    return out;
}

Result<FileBytes> read_file_bytes(const fs::path& path, std::uintmax_t max_size) {
    if (const FolderInMemory::Answer held = FolderInMemory::answer_for(path); held.covered) {
        const Result<std::string_view> bytes = read_in_memory(path, held, max_size);
        if (!bytes) return bytes.failure();
        return bytes_of(*bytes);
    }
    FileBytes out;
    std::string error;
    if (!read_into(path, out, error, max_size)) return Failure::because(std::move(error));
    return out;
}

Result<std::optional<FileBytes>> read_file_bytes_if_present(const fs::path& path,
                                                            std::uintmax_t max_size) {
    if (const FolderInMemory::Answer held = FolderInMemory::answer_for(path); held.covered) {
        if (!held.folder && !held.bytes) return std::optional<FileBytes>();
        const Result<std::string_view> bytes = read_in_memory(path, held, max_size);
        if (!bytes) return bytes.failure();
        return std::optional<FileBytes>(bytes_of(*bytes));
    }
    if (const int err = injected_lookup_error(path); err != 0) {
        if (means_absent(err)) return std::optional<FileBytes>();
        return Failure::because(describe("cannot open", path, err));
    }
#ifdef _WIN32
    const Result<EntryType> there = look_up(path);
    if (!there) return there.failure();
    if (*there == EntryType::absent) return std::optional<FileBytes>();
    Result<FileBytes> read = read_file_bytes(path, max_size);
    if (!read) return read.failure();
    return std::optional<FileBytes>(std::move(*read));
#else
    // Opened straight away: a missing file shows in the open, without a stat before it.
    std::optional<FileBytes> out(std::in_place);
    std::string error;
    bool missing = false;
    if (!read_into(path, *out, error, max_size, &missing)) {
        if (missing) return std::optional<FileBytes>();
        return Failure::because(std::move(error));
    }
    return out;
#endif
}

Result<std::optional<std::string>> read_file_if_present(const fs::path& path,
                                                        std::uintmax_t max_size) {
    Result<std::optional<FileBytes>> read = read_file_bytes_if_present(path, max_size);
    if (!read) return read.failure();
    if (!*read) return std::optional<std::string>();
    return std::optional<std::string>(std::in_place, (*read)->data.get(), (*read)->size);
}

WriteResult write_file_atomic(const fs::path& path, std::string_view bytes, FileAccess access) {
    const FileContent file{path, bytes, access};
    return write_files_atomic(std::span(&file, 1));
}

WriteResult write_files_atomic(std::span<const FileContent> files) {
    std::string error;
    for (const FileContent& file : files) {
        // The entry itself: a link, even to a folder, is replaced by the file.
        const Result<EntryType> there = look_up_entry(file.path);
        if (!there) return there.failure();
        if (*there == EntryType::folder)
            return Failure::because("cannot replace " + file.path.string() + ": it is a folder");
    }
    for (const FileContent& file : files) {
        remove_leftovers(file.path, temporary_tag, remove_quietly);
        remove_leftovers(file.path, backup_tag, remove_quietly);
    }
    std::vector<Staged> staged;
    staged.reserve(files.size());
    const auto remove_temporaries = [&staged](std::size_t from) {
        for (std::size_t i = from; i < staged.size(); ++i)
            remove_quietly(staged[i].temp);
    };
    for (const FileContent& file : files) {
        Staged one;
        if (!stage(file, temporary_name(file.path, temporary_tag), one, error)) {
            remove_temporaries(0);
            return Failure::because(std::move(error));
        }
        staged.push_back(std::move(one));
    }
    std::vector<Kept> kept(staged.size());
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (!keep_previous(staged[i].target, kept[i], error)) {
            discard(std::span(kept).first(i));
            remove_temporaries(0);
            return Failure::because(std::move(error));
        }
    }
    std::set<fs::path> folders;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (!replace(staged[i], error)) {
            remove_temporaries(i);
            if (!put_back(std::span(kept).first(i)))
                error += " (the files before it could not be put back)";
            discard(std::span(kept).subspan(i));
            return Failure::because(std::move(error));
        }
        folders.insert(folder_of(staged[i].target));
    }
    for (const fs::path& folder : folders) {
        if (!sync_folder(folder, error)) {
            if (!put_back(kept)) error += " (the previous files could not be put back)";
            return Failure::because(std::move(error));
        }
    }
    discard(kept);
    return {};
}

void set_write_fault_hook(std::function<bool(WriteStep, const fs::path&)> hook) {
    fault_hook() = std::move(hook);
}

} // namespace corvane::core
