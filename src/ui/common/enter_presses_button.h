#pragma once

class QWidget;

namespace corvane::ui {

// Return, or Enter on the keypad, presses the window's focused push button, as Space does. Qt
// gives that only to a button with "auto default" on, and in a dialog such a button also takes
// Return typed into a field; the windows turn it off, so a focused button would leave the key
// to the dialog's default button (OK) or to nothing. Held down, the key presses once. The
// window's buttons are looked up each time it is shown.
void enter_presses_focused_button(QWidget* window);

} // namespace corvane::ui
