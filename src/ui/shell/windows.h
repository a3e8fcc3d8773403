#pragma once

namespace corvane::ui {

class TFCorvaneFirmWare;

// Creates every window the main window opens, once each and in their fixed order, and hands
// them to the main window. They live, hidden when not shown, as long as the main window.
void create_windows(TFCorvaneFirmWare& main_window);

} // namespace corvane::ui
