#include "ui/common/enter_presses_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace corvane::ui {

namespace {

const QString filter_name = QStringLiteral("corvane_enter_presses_focused_button");

// Watches the window for its showing, and then each of its push buttons for the key: a
// button's own key, not one that reaches the window from elsewhere.
class EnterPressesFocusedButton : public QObject {
public:
    explicit EnterPressesFocusedButton(QWidget* window) : QObject(window), window_(window) {
        setObjectName(filter_name);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            // Every showing, so buttons made since the last one are watched too; installing
            // a filter again leaves it installed once.
            if (event->type() == QEvent::Show)
                for (QPushButton* button : window_->findChildren<QPushButton*>())
                    if (button->window() == window_) button->installEventFilter(this);
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)) return false;
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return false;
        if (!key->isAutoRepeat()) button->click();
        return true;
    }

private:
    QWidget* window_;
};

} // namespace

void enter_presses_focused_button(QWidget* window) {
    if (!window->findChild<EnterPressesFocusedButton*>(filter_name, Qt::FindDirectChildrenOnly))
        new EnterPressesFocusedButton(window);
}

} // namespace corvane::ui
