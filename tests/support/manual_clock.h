#pragma once

#include "core/common/clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace corvane::test {

// A clock that moves only when the code under test pauses: by the pause it asks for, or by a
// fixed step when one is set. on_pause runs after each pause; the window tests let Qt process
// its events there, so a wait of minutes passes in a moment with the windows still alive. The
// updater's wait pauses it from a thread of its own while the test reads and sets it, so the
// time and the counts are atomic; on_pause is set before anything pauses.
class ManualClock : public core::Clock {
public:
    ManualClock() = default;
    ManualClock(std::int64_t step, std::function<void()> after_pause)
        : step_ms(step), on_pause(std::move(after_pause)) {}

    std::atomic<std::int64_t> now{0};
    std::atomic<int> pauses{0};
    std::atomic<std::int64_t> step_ms{0}; // 0: a pause moves the clock by what it asks for
    std::function<void()> on_pause;

    std::int64_t now_ms() override { return now; }
    void pause_ms(int ms) override {
        const std::int64_t step = step_ms;
        now += step > 0 ? step : ms;
        ++pauses;
        if (on_pause) on_pause();
    }
};

} // namespace corvane::test
