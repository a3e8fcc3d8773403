#pragma once

#include "core/common/clock.h"

#include <QElapsedTimer>

namespace corvane::ui {

// The real clock for waits on the interface thread: each pause lets the windows repaint and
// timers run, and throws away the keyboard and mouse input that arrives meanwhile, so a click
// made during a wait is never replayed once the wait is over.
class EventLoopClock : public core::Clock {
public:
    EventLoopClock() { timer_.start(); }
    std::int64_t now_ms() override { return timer_.elapsed(); }
    void pause_ms(int ms) override;

private:
    QElapsedTimer timer_;
};

} // namespace corvane::ui
