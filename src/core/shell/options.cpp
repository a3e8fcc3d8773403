#include "core/shell/options.h"

#include "core/common/text_table.h"
#include "core/shell/app_state.h"

namespace corvane::core {

OptionChoices option_choices(const AppState& state) {
    return settings_of(state);
}

void apply_option_choices(AppState& state, const OptionChoices& choices) {
    for_each_setting([&](const auto& setting) {
        if (setting.chosen_in == ChosenIn::options_dialog)
            state.*setting.member = choices.*setting.member;
    });
}

void LanguagePager::list(std::vector<std::filesystem::path> folders) {
    folders_ = std::move(folders);
    // Reads the member, since the parameter has just been moved from.
    files_ = Create_Lang_List(folders_);
    page_ = 1;
    listed_ = true;
}

LanguagePage LanguagePager::current() const {
    return Update_Lang_Page(files_, folders_, page_);
}

void LanguagePager::next() {
    // With no files pages() is 0, so the page stays at 1.
    if (pages() >= page_ + 1) ++page_;
}

void LanguagePager::previous() {
    if (page_ - 1 > 0) --page_;
}

std::optional<std::string> LanguagePager::language_in_slot(int k) const {
    if (k < 1 || k > languages_per_page) return std::nullopt;
    // Slot 3 of page 2 is index 6 * 1 + 3 - 1 = 8. The check below covers the unused slots of a
    // partly filled last page.
    const std::size_t index = static_cast<std::size_t>(languages_per_page * (page_ - 1) + k - 1);
    if (index >= files_.size()) return std::nullopt;
    return language_of_file(files_[index]);
}

std::string LanguagePager::page_caption(const TextTable& texts) const {
    const std::string page = listed_ ? std::to_string(page_) : "1";
    const std::string count = listed_ ? std::to_string(pages()) : "1";
    return texts[305] + page + texts[306] + count;
}

} // namespace corvane::core
