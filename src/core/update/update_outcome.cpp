/*
 * Puts the result of an updater run into words for the dialog. outcome_text derives the verdict
 * from the run, picks the matching text, adds the history copy or the reason for its absence, and
 * appends the last output lines. Those lines pass through last_output_lines, which splits from the
 * end, and shown_line, which decodes each character with sequence_length and replaces what cannot
 * be shown. The functions keep no state between calls.
 */
#include "core/update/update_outcome.h"

#include "core/common/path_util.h"

#include <cstdint>

namespace corvane::core {

namespace {

constexpr int text_done = 5050;
constexpr int text_refused = 5051;
constexpr int text_failed = 5052;
constexpr int text_failed_no_code = 5053;
constexpr int text_still_running = 5054;
constexpr int text_not_started = 5055;
constexpr int text_history_copy = 5056;
constexpr int text_no_history_copy = 5057;
constexpr int text_output_caption = 5059;

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::string_view ellipsis = "\xE2\x80\xA6";    // U+2026

// The length of the UTF-8 sequence that starts at text[i], or 0 when none does (a stray or
// overlong byte, a surrogate, a value past U+10FFFF, a sequence cut short).
std::size_t sequence_length(std::string_view text, std::size_t i, char32_t& code) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a truncated sequence.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        // Each following byte adds six bits: for C3 A9, 3 shifted by six is 0xC0, and 0x29 makes
        // it 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, and F4 90 80 80 to
    // 0x110000.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool is_control(char32_t code) {
    // Tests the decoded value, since 0x80 to 0x9F arrive as two bytes in UTF-8.
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
}

// One line of output as it may be shown: valid UTF-8 without control characters, trailing
// blanks removed, cut at output_line_length characters.
std::string shown_line(std::string_view line) {
    std::string out;
    std::size_t characters = 0;
    bool cut = false;
    for (std::size_t i = 0; i < line.size();) {
        // Tested only while input remains, so a line of exactly 160 characters gets no ellipsis.
        if (characters == output_line_length) {
            cut = true;
            break;
        }
        char32_t code = 0;
        const std::size_t length = sequence_length(line, i, code);
        if (length == 0) {
            out += replacement;
            // Skips a single byte, so a valid character right after a broken one survives: C3
            // followed by "A" gives U+FFFD and "A".
            ++i;
        } else {
            if (code == '\t')
                out += ' ';
            else if (is_control(code))
                out += replacement;
            else
                out.append(line.substr(i, length));
            i += length;
        }
        ++characters;
    }
    // Runs after tabs have become blanks, so trailing tabs go too, and before the ellipsis is
    // added.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (cut) out += ellipsis;
    return out;
}

} // namespace

UpdateVerdict update_verdict(const ProgramRun& run) {
    switch (run.outcome) {
    case StartOutcome::not_started:
        return UpdateVerdict::not_started;
    case StartOutcome::still_running:
        return UpdateVerdict::still_running;
    case StartOutcome::ended:
        break;
    }
    // An empty exit code equals neither 0 nor 1, so a run that ended without one falls through to
    // failed.
    if (run.exit_code == 0) return UpdateVerdict::done;
    if (run.exit_code == 1) return UpdateVerdict::refused;
    return UpdateVerdict::failed;
}

std::vector<std::string> last_output_lines(std::string_view output, std::size_t count) {
    std::vector<std::string> lines;
    // Walks back from the end, so a long output costs only its last lines.
    std::size_t end = output.size();
    while (lines.size() < count && end > 0) {
        // The end is exclusive, so the search starts one before it. For "a\nb\n" the passes see an
        // empty line, then "b", then "a".
        const std::size_t break_at = output.rfind('\n', end - 1);
        const std::size_t begin = break_at == std::string_view::npos ? 0 : break_at + 1;
        std::string_view line = output.substr(begin, end - begin);
        // Line-end returns go first; otherwise the next step would find the one in "\r\n" and drop
        // the whole line. "10%\r50%\r" gives "50%".
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (const std::size_t cr = line.rfind('\r'); cr != std::string_view::npos)
            line.remove_prefix(cr + 1);
        std::string shown = shown_line(line);
        // Blank lines do not use up the count. Inserting at the front restores the original order.
        if (shown.find_first_not_of(' ') != std::string::npos)
            lines.insert(lines.begin(), std::move(shown));
        // The first line has been handled; going on would make npos the next end.
        if (break_at == std::string_view::npos) break;
        end = break_at;
    }
    return lines;
}

UpdateOutcomeText outcome_text(const UpdateOutcome& outcome, const TextTable& texts) {
    UpdateOutcomeText shown;
    shown.verdict = update_verdict(outcome.run);
    const std::string code =
        outcome.run.exit_code ? std::to_string(*outcome.run.exit_code) : std::string();
    switch (shown.verdict) {
    case UpdateVerdict::done:
        shown.result = texts[text_done];
        break;
    case UpdateVerdict::refused:
        shown.result = fill_marks(texts[text_refused], {code});
        break;
    case UpdateVerdict::failed:
        shown.result = outcome.run.exit_code ? fill_marks(texts[text_failed], {code})
                                             : texts[text_failed_no_code];
        break;
    case UpdateVerdict::still_running:
        shown.result =
            fill_marks(texts[text_still_running], {std::to_string(start_program_wait_ms / 1000)});
        break;
    case UpdateVerdict::not_started:
        // The path follows the text directly, so any separator must be part of the table entry;
        // the history texts work the same way.
        shown.result = texts[text_not_started] + utf8_from_path(outcome.updater);
        break;
    }
    // no_copy is read only without a copy, so whoever fills the outcome must set one of the two.
    if (outcome.history_copy)
        shown.history = texts[text_history_copy] + utf8_from_path(*outcome.history_copy);
    else
        shown.history = texts[text_no_history_copy] + message_text(texts, outcome.no_copy);
    shown.output_lines = last_output_lines(outcome.run.output);
    // Depends on the lines kept, so output of nothing but blank lines gets no caption.
    if (!shown.output_lines.empty()) shown.output_caption = texts[text_output_caption];
    return shown;
}

} // namespace corvane::core
