/*
 * Shows a modal notice that counts the seconds of a wait. The constructor displays it and returns
 * at once, after which the waiting code calls show_waited repeatedly. Close requests and key
 * presses are ignored, so it disappears when its owner destroys it.
 */
#include "ui/shell/program_wait_notice.h"

#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane::ui {

ProgramWaitNotice::ProgramWaitNotice(QWidget* parent, std::string text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      text_(std::move(text)) {
    setObjectName("ProgramWaitNotice");
    apply_window_style(this);
    setWindowTitle(parent ? parent->windowTitle() : QString());
    setModal(true);
    label_ = new QLabel(this);
    label_->setObjectName("L_Wait");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(label_);
    // The starting value of -1 in shown_seconds_ lets this first zero through, so the label has
    // its text before the notice appears.
    show_waited(0);
    show();
}

void ProgramWaitNotice::show_waited(std::int64_t waited_ms) {
    // Whole seconds, rounded down: 2999 ms gives 2. Further calls within the same second return
    // early and spare the label a needless update.
    const std::int64_t seconds = waited_ms / 1000;
    if (seconds == shown_seconds_) return;
    shown_seconds_ = seconds;
    QString text = qs(text_);
    text.replace("%d", QString::number(seconds));
    label_->setText(text);
    adjustSize();
}

void ProgramWaitNotice::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ProgramWaitNotice::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog; the wait ends only when the program does.
    event->ignore();
}

} // namespace corvane::ui
