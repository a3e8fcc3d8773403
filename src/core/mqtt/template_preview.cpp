/*
 * Builds the payload a template would give with sample values, lists its problems with their
 * places, and converts templates between stored text and separate lines. The preview makes one
 * pass over the text and notes for each payload byte where it came from. The dollar count is
 * judged next, then the payload is parsed as JSON if the template starts like JSON, with the byte
 * map leading an error back to the template. Lines and columns are worked out last, from the byte
 * offsets of the findings.
 */
#include "core/mqtt/template_preview.h"

#include "core/mqtt/topic_keywords.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvane::core {

namespace {

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

const TopicKeyword* legend_keyword(std::string_view keyword) {
    for (const TopicKeyword& k : topic_keywords)
        if (k.keyword == keyword) return &k;
    return nullptr;
}

TemplateFinding finding(TemplateProblem problem, std::size_t offset, std::size_t length,
                        std::string text = {}) {
    TemplateFinding f;
    f.problem = problem;
    f.offset = offset;
    f.length = length;
    f.text = std::move(text);
    return f;
}

// Line and character column of a byte offset.
void place(std::string_view text, TemplateFinding& f) {
    f.line = 1;
    f.column = 1;
    for (std::size_t i = 0; i < f.offset && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++f.line;
            f.column = 1;
        } else if (c != '\r' && (c & 0xC0) != 0x80) {
            ++f.column; // UTF-8 continuation bytes belong to the character before
        }
    }
}

// The parser's message without its "[json.exception...] parse error at line 1, column 9: ".
std::string json_message(const std::string& what) {
    // Cuts at the first ": " only, so later colons in the message are kept.
    const std::size_t colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

} // namespace

TemplatePreview preview_template(std::string_view text) {
    TemplatePreview p;
    std::vector<std::size_t> source; // for each payload byte, its offset in the template
    const auto emit = [&](std::string_view bytes, std::size_t from, bool keyword) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Line breaks are left out of the payload and of the map alike, so both keep the same
            // length.
            if (bytes[i] == '\r' || bytes[i] == '\n') continue;
            p.payload += bytes[i];
            // A sample can differ in length from its keyword, so all its bytes point to the
            // opening "$".
            source.push_back(keyword ? from : from + i);
        }
    };

    std::size_t dollars = 0;
    std::size_t last_unpaired = std::string_view::npos;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            emit(text.substr(i, 1), i, false);
            ++i;
            continue;
        }
        ++dollars;
        std::size_t end = i + 1;
        while (end < text.size() && name_char(text[end]))
            ++end;
        // The last condition rejects "$$". In "$$VALUE$" the first sign is therefore stray, and
        // the second opens the keyword.
        if (end < text.size() && text[end] == '$' && end > i + 1) {
            ++dollars;
            const std::string_view keyword = text.substr(i, end + 1 - i);
            if (const TopicKeyword* k = legend_keyword(keyword)) {
                emit(k->sample, i, true);
            } else {
                p.findings.push_back(finding(TemplateProblem::unknown_keyword, i, keyword.size(),
                                             std::string(keyword)));
                // An unknown keyword stays in the payload as typed, so its bytes map one to one.
                emit(keyword, i, false);
            }
            i = end + 1;
            continue;
        }
        p.findings.push_back(finding(TemplateProblem::stray_dollar, i, 1));
        last_unpaired = i;
        emit(text.substr(i, 1), i, false);
        ++i;
    }
    // Pairs add two and stray signs one. "5$ or 6$" gives two stray findings but no odd one. The
    // odd finding goes to the front, ahead of those found in the pass.
    if (dollars % 2 == 1) {
        const std::size_t at =
            last_unpaired == std::string_view::npos ? text.rfind('$') : last_unpaired;
        p.findings.insert(p.findings.begin(), finding(TemplateProblem::odd_dollar, at, 1));
    }

    // Judged by the template and not by the payload, so a sample that begins with a brace does not
    // start the JSON check.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) {
        try {
            const nlohmann::json parsed = nlohmann::json::parse(p.payload);
            static_cast<void>(parsed);
            p.json = TemplateJson::valid;
        } catch (const nlohmann::json::parse_error& e) {
            p.json = TemplateJson::invalid;
            // e.byte counts from 1 and may point one past the end of the payload.
            const std::size_t at = e.byte == 0 ? 0 : e.byte - 1;
            // The length is 0 because the error is a point, not a span. An error past the last
            // payload byte is placed at the end of the template.
            p.findings.push_back(finding(TemplateProblem::json_invalid,
                                         at < source.size() ? source[at] : text.size(), 0,
                                         json_message(e.what())));
        }
    }
    // Runs after the last finding is added, since each still has only its offset.
    for (TemplateFinding& f : p.findings)
        place(text, f);
    return p;
}

std::string stored_template(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Goes between lines only, so "a" followed by an empty line is stored as "a\r\n".
        if (i > 0) out += "\r\n";
        out += lines[i];
    }
    return out;
}

std::vector<std::string> template_lines(std::string_view stored) {
    // Starts with one line, so empty text gives one empty line and not none.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c != '\r' && c != '\n') {
            lines.back() += c;
            continue;
        }
        // Skips the second half of a CRLF so that it counts as one break; a lone CR or LF also
        // ends a line.
        if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
        lines.emplace_back();
    }
    return lines;
}

} // namespace corvane::core
