#pragma once

#include <QColor>
#include <QFont>
#include <QStyle>

class QHeaderView;
class QIcon;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace corvane::ui {

// The house look of every window: a warm off-white background, Verdana 8 pt, grey headers.
inline const QColor window_background(248, 247, 237);
inline const QColor header_grey(128, 128, 128);
inline const QColor body_text(51, 51, 51);

// The width of a dialog's OK and Cancel buttons: their icon and the longest caption of the
// shipped languages ("Abbrechen") with the margins of every style.
inline constexpr int dialog_button_width = 95;

// The base font: Verdana 8 pt, or the sans face that stands in for it where it is missing.
QFont house_font();

// Applies the background colour and the base font to a window, and lets Return press its
// focused button.
void apply_window_style(QWidget* window);

// A label at a fixed place; size follows the text.
QLabel* make_label(QWidget* parent, const char* name, int left, int top, const QColor& color,
                   int point_size = 0, bool bold = false);

// A step button of the main window: 170 x 36, icon and a left-aligned caption.
QPushButton* make_step_button(QWidget* parent, const char* name, int left, int top, int icon);

// A 50 x 50 icon button without caption.
QPushButton* make_icon_button(QWidget* parent, const char* name, int left, int top, int icon);

// The icon drawn centred on a transparent square of the given side, so that every button's
// caption starts at the same place whatever size the icon comes in.
QIcon uniform_icon(const QIcon& icon, int side);

// The theme's icon of this name, else the style's standard icon, looked up only when the icon
// is first drawn or asked about. The style renders its standard icons when they are asked for,
// which costs more than the rest of a window's set-up; windows created at start and shown
// later pay it on their first showing instead.
QIcon deferred_icon(const char* theme, QStyle::StandardPixmap fallback);
// The style's standard icon, looked up in the same way only when first needed.
QIcon deferred_icon(QStyle::StandardPixmap standard);

// The width a header section needs to show its text whole, as the style measures a section
// (its margins around the text), in the font the header draws with.
int header_text_width(const QHeaderView* header, int section);

// Sets a button's caption and hint. A caption too long for the button (a long translation) is
// cut at its end with "…", and the hint then starts with the whole caption.
void set_caption(QPushButton* button, const QString& text, const QString& hint);

} // namespace corvane::ui
