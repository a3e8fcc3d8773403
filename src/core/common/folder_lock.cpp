#include "core/common/folder_lock.h"

#include "core/common/file_io_internal.h"
#include "core/common/path_util.h"
#include "core/common/staged_folder.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

constexpr int text_projects_in_use = 5023;

#ifdef _WIN32
using Handle = HANDLE;
const Handle no_handle = INVALID_HANDLE_VALUE;
#else
using Handle = int;
constexpr Handle no_handle = -1;
#endif

// The locks this process holds, by folder, and the thread that holds each. A child made by
// fork() starts with its parent's list, which is not its own: the process id tells.
struct Held {
    Handle handle = no_handle;
    int count = 0;
    std::thread::id owner;
    unsigned long long process = 0;
};

std::mutex& held_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, Held>& held_locks() {
    static std::map<std::string, Held> held;
    return held;
}

std::string key_of(const fs::path& folder) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(folder, ec);
    if (ec) canonical = fs::absolute(folder, ec).lexically_normal();
    return utf8_from_path(canonical);
}

enum class Opened { done, absent, failed };

void close_handle(Handle handle) {
    if (handle == no_handle) return;
#ifdef _WIN32
    CloseHandle(handle);
#else
    ::close(handle);
#endif
}

#ifdef _WIN32

Opened open_lock_file(const fs::path& file, bool create, Handle& handle, std::string& error) {
    handle = CreateFileW(file.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return Opened::done;
    const DWORD err = GetLastError();
    if (!create && (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND))
        return Opened::absent;
    error = "cannot open " + utf8_from_path(file) + ": " +
            std::system_category().message(static_cast<int>(err));
    return Opened::failed;
}

// True when taken; false with busy set when another holds it, or with error set.
bool try_lock(Handle handle, const fs::path& file, bool& busy, std::string& error) {
    OVERLAPPED at{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return true;
    const DWORD err = GetLastError();
    busy = err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING;
    if (!busy)
        error = "cannot lock " + utf8_from_path(file) + ": " +
                std::system_category().message(static_cast<int>(err));
    return false;
}

void unlock(Handle handle) {
    OVERLAPPED at{};
    UnlockFileEx(handle, 0, 1, 0, &at);
    CloseHandle(handle);
}

#else

Opened open_lock_file(const fs::path& file, bool create, Handle& handle, std::string& error) {
    // Without blocking: something other than a file there must not hold the program up.
    handle = ::open(file.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (handle < 0) {
        const int err = errno;
        if (!create && err == ENOENT) return Opened::absent;
        error = "cannot open " + utf8_from_path(file) + ": " + std::generic_category().message(err);
        return Opened::failed;
    }
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot lock " + utf8_from_path(file) + ": it is not a regular file";
        ::close(handle);
        handle = no_handle;
        return Opened::failed;
    }
    return Opened::done;
}

bool try_lock(Handle handle, const fs::path& file, bool& busy, std::string& error) {
    for (;;) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) break;
    }
    busy = errno == EWOULDBLOCK;
    if (!busy)
        error =
            "cannot lock " + utf8_from_path(file) + ": " + std::generic_category().message(errno);
    return false;
}

void unlock(Handle handle) {
    ::flock(handle, LOCK_UN);
    ::close(handle);
}

#endif

struct Taken {
    std::string key;    // empty: no lock file, nothing held
    bool outer = false; // the first hold of this process, not one within another
};

Result<Taken> take(const fs::path& folder, bool create, const LockWait& wait) {
    const fs::path file = folder / projects_lock_file_name;
    const std::string key = key_of(folder);
    const auto deadline = wait.at_most ? std::chrono::steady_clock::now() + *wait.at_most
                                       : std::chrono::steady_clock::time_point::max();
    Handle handle = no_handle;
    bool told = false;
    const auto give_up = [&](Failure failure) {
        close_handle(handle);
        return failure;
    };
    for (;;) {
        {
            const std::lock_guard guard(held_mutex());
            auto held = held_locks().find(key);
            if (held != held_locks().end() &&
                held->second.process != file_io_internal::process_id())
                held = held_locks().end();
            if (held != held_locks().end() && held->second.owner == std::this_thread::get_id()) {
                ++held->second.count;
                close_handle(handle);
                return Taken{key, false};
            }
            if (held == held_locks().end()) {
                std::string error;
                if (handle == no_handle) {
                    switch (open_lock_file(file, create, handle, error)) {
                    case Opened::absent:
                        return Taken{};
                    case Opened::failed:
                        return Failure::because("cannot lock the projects folder: " + error);
                    case Opened::done:
                        break;
                    }
                }
                bool busy = false;
                if (try_lock(handle, file, busy, error)) {
                    held_locks()[key] = {handle, 1, std::this_thread::get_id(),
                                         file_io_internal::process_id()};
                    return Taken{key, true};
                }
                if (!busy)
                    return give_up(Failure::because("cannot lock the projects folder: " + error));
            }
        }
        if (!told && wait.on_wait) wait.on_wait();
        told = true;
        const bool cancelled = wait.cancelled && wait.cancelled();
        if (cancelled || std::chrono::steady_clock::now() >= deadline)
            return give_up(Failure(text_projects_in_use, {}, utf8_from_path(folder)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

Result<ProjectsLock> ProjectsLock::for_making(const fs::path& projects, const LockWait& wait) {
    Result<Taken> taken = take(projects, true, wait);
    if (!taken) return taken.failure();
    ProjectsLock lock(std::move(taken->key));
    // What a run that was killed left, cleaned up before this one starts.
    if (taken->outer) sweep_staged_folders(projects);
    return lock;
}

Result<ProjectsLock> ProjectsLock::for_saving(const fs::path& project_dir, const LockWait& wait) {
    std::error_code ec;
    fs::path project = fs::absolute(project_dir, ec).lexically_normal();
    if (project.filename().empty()) project = project.parent_path();
    if (ec || !project.has_parent_path()) return ProjectsLock(std::string());
    Result<Taken> taken = take(project.parent_path(), false, wait);
    if (!taken) return taken.failure();
    return ProjectsLock(std::move(taken->key));
}

ProjectsLock::ProjectsLock(ProjectsLock&& other) noexcept : key_(std::move(other.key_)) {
    other.key_.clear();
}

ProjectsLock::~ProjectsLock() {
    if (key_.empty()) return;
    const std::lock_guard guard(held_mutex());
    const auto held = held_locks().find(key_);
    if (held == held_locks().end() || held->second.process != file_io_internal::process_id() ||
        --held->second.count > 0)
        return;
    unlock(held->second.handle);
    held_locks().erase(held);
}

} // namespace corvane::core
