#pragma once

#include <QLabel>
#include <QMouseEvent>

#include <functional>

namespace corvane::ui {

// A label that acts on a click, like a link: the maker's address in the windows.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> on_click;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            on_click)
            on_click();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace corvane::ui
