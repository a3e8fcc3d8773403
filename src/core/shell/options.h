#pragma once

#include "core/shell/language_list.h"
#include "core/shell/settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

class TextTable;
struct AppState;

// What the options dialog shows and gives back: the settings, of which OK keeps those the
// table marks as chosen in the options dialog, and Cancel none.
using OptionChoices = Settings;

OptionChoices option_choices(const AppState& state);
void apply_option_choices(AppState& state, const OptionChoices& choices);

// The version check is asked for only with the internet connection allowed; the box keeps its
// tick while disabled, and the tick counts.
inline bool update_box_enabled(bool enable_internet) {
    return enable_internet;
}
// The check by hand: with both boxes ticked and usable, and no check running.
inline bool check_button_enabled(bool enable_internet, bool enable_update, bool running) {
    return update_box_enabled(enable_internet) && enable_update && !running;
}

// The language page of the options dialog: the language files of the folders, six to a page,
// and the page on display.
class LanguagePager {
public:
    // Reads the language files again and goes back to the first page.
    void list(std::vector<std::filesystem::path> folders);
    bool listed() const { return listed_; }

    int page() const { return page_; }
    int pages() const { return language_page_count(files_.size()); }
    // The page on display, with its slots, pictures and page buttons.
    LanguagePage current() const;
    // The page buttons: a step past either end stays where it is.
    void next();
    void previous();
    // The language of slot k (1 to 6) of the page on display, if the slot holds one.
    std::optional<std::string> language_in_slot(int k) const;
    // "Page 2 of 3", in the table's words; before the first listing, page 1 of 1.
    std::string page_caption(const TextTable& texts) const;

private:
    std::vector<std::filesystem::path> folders_;
    std::vector<std::string> files_;
    int page_ = 1;
    bool listed_ = false;
};

} // namespace corvane::core
