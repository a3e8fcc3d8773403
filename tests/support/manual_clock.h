#pragma once

#include "core/common/clock.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace corvane::test {

// A clock that moves only when the code under test pauses: by the pause it asks for, or by a
// fixed step when one is set. on_pause runs after each pause; the window tests let Qt process
// its events there, so a wait of minutes passes in a moment with the windows still alive.
class ManualClock : public core::Clock {
public:
    ManualClock() = default;
    ManualClock(std::int64_t step, std::function<void()> after_pause)
        : step_ms(step), on_pause(std::move(after_pause)) {}

    std::int64_t now = 0;
    int pauses = 0;
    std::int64_t step_ms = 0; // 0: a pause moves the clock by what it asks for
    std::function<void()> on_pause;

    std::int64_t now_ms() override { return now; }
    void pause_ms(int ms) override {
        now += step_ms > 0 ? step_ms : ms;
        ++pauses;
        if (on_pause) on_pause();
    }
};

} // namespace corvane::test
