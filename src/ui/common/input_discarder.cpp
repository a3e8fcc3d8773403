/*
 * An event filter on the application object holds back user input for as long as an InputDiscarder
 * lives. drop_queued_input makes one for the length of a single call and uses it to empty the
 * queues.
 */
#include "ui/common/input_discarder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace corvane::ui {

namespace {

// A key can act through ShortcutOverride or Shortcut without a widget seeing its KeyPress, so
// these two are listed as well.
bool is_user_input(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        return true;
    default:
        return false;
    }
}

} // namespace

InputDiscarder::InputDiscarder() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

InputDiscarder::~InputDiscarder() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool InputDiscarder::eventFilter(QObject*, QEvent* event) {
    return !suspended_ && is_user_input(event->type());
}

void drop_queued_input() {
    const InputDiscarder discard;
    // The filter is installed before both calls. Other events, such as timers and repaints, are
    // still delivered, so their handlers can run inside this function.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace corvane::ui
