#include "ui/common/event_loop_clock.h"

#include <QEventLoop>
#include <QTimer>

namespace corvane::ui {

void EventLoopClock::pause_ms(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace corvane::ui
