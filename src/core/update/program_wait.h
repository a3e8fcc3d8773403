#pragma once

#include "core/common/clock.h"
#include "core/update/start_program.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::core {

// A program started and waited for (run_program) on a thread of its own, so that the window
// showing the wait keeps its event loop: it asks from time to time how long the wait has lasted
// and whether the run is over. That thread uses the starter and the clock, which must outlive
// this object and allow it; it touches nothing else of the caller's.
class ProgramWait {
public:
    ProgramWait(ProgramStarter& starter, Clock& clock, std::filesystem::path program,
                std::vector<std::string> arguments, bool hidden);
    // Stops waiting, as stop() does, and returns once the thread has let go of the starter and
    // the clock: at the latest after the pause under way. The program goes on by itself.
    ~ProgramWait();
    ProgramWait(const ProgramWait&) = delete;
    ProgramWait& operator=(const ProgramWait&) = delete;

    // True once the run is over: the program ended, the wait ran out or was stopped, or the
    // program could not be started.
    bool finished() const;
    // The milliseconds waited so far on the clock, as of the last pause.
    std::int64_t waited_ms() const { return waited_ms_.load(); }
    // Ends the wait at its next pause; the run then counts as still running.
    void stop() { stop_ = true; }
    // The run, once it is over; waits for that. Only for the owner's thread.
    ProgramRun result();

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> waited_ms_{0};
    mutable std::mutex mutex_;
    std::optional<ProgramRun> run_;
    std::thread worker_; // last, so that it starts once everything it uses is there
};

} // namespace corvane::core
