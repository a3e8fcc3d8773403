#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QPushButton;
class QWidget;

namespace corvane::ui {

// The house look of every window: a warm off-white background, Verdana 8 pt, grey headers.
inline const QColor window_background(248, 247, 237);
inline const QColor header_grey(128, 128, 128);
inline const QColor body_text(51, 51, 51);

// Applies the background colour and the base font to a window.
void apply_window_style(QWidget* window);

// A label at a fixed place; size follows the text.
QLabel* make_label(QWidget* parent, const char* name, int left, int top, const QColor& color,
                   int point_size = 0, bool bold = false);

// A step button of the main window: 170 x 36, icon and a left-aligned caption.
QPushButton* make_step_button(QWidget* parent, const char* name, int left, int top, int icon);

// A 50 x 50 icon button without caption.
QPushButton* make_icon_button(QWidget* parent, const char* name, int left, int top, int icon);

} // namespace corvane::ui
