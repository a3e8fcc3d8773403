#pragma once

#include "core/common/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::core {

// The lock file of a projects folder. Hidden, and no folder, so no list of projects shows it.
inline constexpr const char* projects_lock_file_name = ".projects.lock";

// How long to wait for a lock that another run holds, and what to do meanwhile.
struct LockWait {
    // The longest wait; std::nullopt waits as long as it takes.
    std::optional<std::chrono::milliseconds> at_most = std::chrono::seconds(5);
    // Asked while waiting: true gives up at once (Ctrl+C on the command line).
    std::function<bool()> cancelled;
    // Called once when the lock is found taken, before the wait.
    std::function<void()> on_wait;

    // Takes the lock only when it is free.
    static LockWait none() {
        LockWait wait;
        wait.at_most = std::chrono::milliseconds(0);
        return wait;
    }
};

// The exclusive lock of a projects folder, held while it lives. Every run that makes project
// folders there (new, fleet, import, the configurator's own new project and import) holds it
// from start to end, and every save into one of its projects takes it for the moment of the
// save, so that none of them meets another half-way. It is an advisory lock on the file
// .projects.lock in the folder (flock; LockFileEx on Windows), which a program lets go of when
// it ends in whatever way. In one process the thread that holds a lock may take it again (a
// call within a call); another thread waits for it as another process does.
class ProjectsLock {
public:
    // For a run that makes folders in projects, which must exist: the lock file is made when
    // it is missing, and once the lock is taken, what interrupted runs left in the folder is
    // cleaned up (sweep_staged_folders; not again for a lock taken within a lock). Refused with
    // text 5023 when another run holds it longer than the wait allows or the wait is cancelled.
    static Result<ProjectsLock> for_making(const std::filesystem::path& projects,
                                           const LockWait& wait = {});
    // For a save into the project in project_dir: the lock of the folder the project lies in,
    // when that folder has the lock file; none is made, so a project kept anywhere else leaves
    // no file behind.
    static Result<ProjectsLock> for_saving(const std::filesystem::path& project_dir,
                                           const LockWait& wait = {});

    ProjectsLock(ProjectsLock&& other) noexcept;
    ProjectsLock& operator=(ProjectsLock&&) = delete;
    ~ProjectsLock();

private:
    explicit ProjectsLock(std::string key) : key_(std::move(key)) {}
    std::string key_; // empty: holds nothing
};

} // namespace corvane::core
