#pragma once

namespace corvane::ui {

class TFCorvaneFirmWare;

// Creates every window the main window opens, once each and in their fixed order, and hands
// them to the main window. They live, hidden when not shown, as long as the main window.
void create_windows(TFCorvaneFirmWare& main_window);

// Shows the main window and makes the others in the event loop's first turn after it, so the
// main window is up without waiting for them (about a third of the start-up). Nothing the
// installer does can come before: input reaches the program only once the window is on the
// screen, and is handled after what the show has queued.
void show_and_create_windows(TFCorvaneFirmWare& main_window);

} // namespace corvane::ui
