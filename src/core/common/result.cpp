#include "core/common/result.h"

#include "core/common/prompter.h"
#include "core/common/text_table.h"

namespace corvane::core {

std::string fill_marks(std::string_view text, const std::vector<std::string>& values) {
    std::string out;
    auto next = values.begin();
    std::size_t at = 0;
    while (next != values.end()) {
        const std::size_t mark = text.find('%', at);
        if (mark == std::string_view::npos) break;
        // Any other percent sign is copied and stepped over alone: "50% of %d" with the value "8"
        // gives "50% of 8".
        const bool is_mark =
            mark + 1 < text.size() && (text[mark + 1] == 'd' || text[mark + 1] == 's');
        out.append(text.substr(at, mark + (is_mark ? 0 : 1) - at));
        if (is_mark) {
            out += *next++;
            at = mark + 2;
        } else {
            at = mark + 1;
        }
    }
    out.append(text.substr(at));
    return out;
}

std::string message_text(const TextTable& texts, const Failure& failure) {
    if (failure.text == Failure::no_text) return failure.reason;
    std::string message = fill_marks(texts[failure.text], failure.args);
    if (failure.detail != Failure::no_text) message += texts[failure.detail];
    return message + failure.reason;
}

void show_error(Prompter& prompter, const TextTable& texts, const Failure& failure) {
    prompter.error(message_text(texts, failure));
}

void show_warning(Prompter& prompter, const TextTable& texts, const Failure& failure) {
    prompter.warning(message_text(texts, failure));
}

} // namespace corvane::core
