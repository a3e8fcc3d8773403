#include "ui/common/event_loop_clock.h"

#include "ui/common/input_discarder.h"

#include <QEventLoop>
#include <QTimer>

namespace corvane::ui {

void EventLoopClock::pause_ms(int ms) {
    // Input is taken from the system and dropped rather than held back: an event loop that
    // merely excludes input keeps it queued, and it would all be acted on after the wait.
    const InputDiscarder discard;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}

} // namespace corvane::ui
