#pragma once

#include "core/common/clock.h"

#include <QElapsedTimer>

#include <thread>

namespace corvane::ui {

// The real clock, made on the interface thread. There each pause lets the windows repaint and
// timers run, and throws away the keyboard and mouse input that arrives meanwhile, so a click
// made during a wait is never replayed once the wait is over. On any other thread (the updater's
// wait runs on one) a pause is a plain sleep; now_ms may be read from any thread.
class EventLoopClock : public core::Clock {
public:
    EventLoopClock() { timer_.start(); }
    std::int64_t now_ms() override { return timer_.elapsed(); }
    void pause_ms(int ms) override;

private:
    QElapsedTimer timer_;
    std::thread::id interface_thread_ = std::this_thread::get_id();
};

} // namespace corvane::ui
