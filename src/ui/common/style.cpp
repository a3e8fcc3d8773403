#include "ui/common/style.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

namespace corvane::ui {

void apply_window_style(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, window_background);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setFont(QFont("Verdana", 8));
}

QLabel* make_label(QWidget* parent, const char* name, int left, int top, const QColor& color,
                   int point_size, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = parent->font();
    if (point_size > 0) font.setPointSize(point_size);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->move(left, top);
    return label;
}

namespace {

QPushButton* make_button(QWidget* parent, const char* name, int left, int top, int width,
                         int height, int icon) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(left, top, width, height);
    button->setIcon(QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

QPushButton* make_step_button(QWidget* parent, const char* name, int left, int top, int icon) {
    QPushButton* button = make_button(parent, name, left, top, 170, 36, icon);
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet("QPushButton { text-align: left; padding-left: 6px; }");
    return button;
}

QPushButton* make_icon_button(QWidget* parent, const char* name, int left, int top, int icon) {
    QPushButton* button = make_button(parent, name, left, top, 50, 50, icon);
    button->setIconSize(QSize(32, 32));
    return button;
}

} // namespace corvane::ui
