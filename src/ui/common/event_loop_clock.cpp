#include "ui/common/event_loop_clock.h"

#include "ui/common/input_discarder.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace corvane::ui {

void EventLoopClock::pause_ms(int ms) {
    if (std::this_thread::get_id() != interface_thread_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // Input is taken from the system and dropped rather than held back: an event loop that
    // merely excludes input keeps it queued, and it would all be acted on after the wait.
    const InputDiscarder discard;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}

} // namespace corvane::ui
