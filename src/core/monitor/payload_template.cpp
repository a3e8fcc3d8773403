#include "core/monitor/payload_template.h"

#include "core/common/text_util.h"
#include "core/mqtt/topic_keywords.h"

#include <algorithm>

namespace corvane::core {

namespace {

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool legend_keyword(std::string_view keyword) {
    return std::any_of(topic_keywords.begin(), topic_keywords.end(),
                       [&](const TopicKeyword& k) { return k.keyword == keyword; });
}

// The one keyword the converter may fill with nothing.
bool may_be_empty(std::string_view keyword) {
    return keyword == "$DESC$";
}

bool continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes of the whole characters of literal that text begins with. A character that agrees only
// in its first bytes (the lead byte E2 of "–" and "✓") does not agree: the difference is at
// its start, where a reader sees it, and no fragment shown is cut inside a character.
std::size_t agreeing_prefix(std::string_view text, std::string_view literal) {
    const std::size_t n = std::min(text.size(), literal.size());
    std::size_t i = 0;
    while (i < n && text[i] == literal[i])
        ++i;
    if (i < literal.size())
        while (i > 0 && continuation_byte(literal[i]))
            --i;
    return i;
}

// Whether payload is some filling of parts. A keyword run of least n is n single bytes followed
// by any run, so the classic wildcard walk applies: on a failure, the last run seen takes one
// more byte and the walk resumes after it. Linear in the payload times the template.
template <typename Part> bool filled(const std::vector<Part>& parts, std::string_view payload) {
    // The template as a flat pattern: a byte to match, one byte of any value, or any run.
    constexpr int any_byte = 256, any_run = 257;
    std::vector<int> pattern;
    for (const Part& part : parts) {
        if (!part.keywords) {
            for (const char c : part.text)
                pattern.push_back(static_cast<unsigned char>(c));
            continue;
        }
        pattern.insert(pattern.end(), part.least, any_byte);
        pattern.push_back(any_run);
    }
    std::size_t p = 0, t = 0;
    std::size_t run = std::string_view::npos, resume = 0;
    while (t < payload.size()) {
        const int byte = static_cast<unsigned char>(payload[t]);
        if (p < pattern.size() && pattern[p] != any_run &&
            (pattern[p] == any_byte || pattern[p] == byte)) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == any_run) {
            run = p++;
            resume = t;
        } else if (run != std::string_view::npos) {
            p = run + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == any_run)
        ++p;
    return p == pattern.size();
}

} // namespace

PayloadTemplate::PayloadTemplate(std::string_view stored) : text_(remove_line_breaks(stored)) {
    const std::string_view text = text_;
    const auto add = [&](bool keyword, std::string_view piece) {
        if (parts_.empty() || parts_.back().keywords != keyword) parts_.push_back({keyword, {}, 0});
        parts_.back().text += piece;
        if (keyword && !may_be_empty(piece)) ++parts_.back().least;
    };
    // The same reading as preview_template: only the legend's names are keywords.
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            const std::size_t next = std::min(text.find('$', i), text.size());
            add(false, text.substr(i, next - i));
            i = next;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && name_char(text[end]))
            ++end;
        if (end < text.size() && text[end] == '$' && end > i + 1) {
            const std::string_view name = text.substr(i, end + 1 - i);
            add(legend_keyword(name), name);
            i = end + 1;
            continue;
        }
        add(false, text.substr(i, 1));
        ++i;
    }
}

bool PayloadTemplate::has_keywords() const {
    return std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.keywords; });
}

bool PayloadTemplate::matches(std::string_view payload) const {
    return filled(parts_, payload);
}

std::optional<PayloadDifference> PayloadTemplate::first_difference(std::string_view payload) const {
    if (matches(payload)) return std::nullopt;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        if (!part.keywords) {
            const std::size_t same = agreeing_prefix(payload.substr(pos), part.text);
            if (same < part.text.size())
                return PayloadDifference{pos + same, part.text.substr(same)};
            pos += same;
            continue;
        }
        const bool last = i + 1 == parts_.size();
        const std::string_view literal = last ? std::string_view() : parts_[i + 1].text;
        if (payload.size() - pos < part.least)
            return PayloadDifference{payload.size(), part.text + std::string(literal)};
        if (last) {
            pos = payload.size();
            continue;
        }
        const std::size_t from = pos + part.least;
        const std::size_t at = payload.find(literal, from);
        if (at != std::string_view::npos) {
            pos = at + literal.size();
            ++i;
            continue;
        }
        // The literal comes only where the value should stand: the value is missing.
        if (payload.find(literal, pos) != std::string_view::npos)
            return PayloadDifference{pos, part.text + std::string(literal)};
        std::size_t best = 0, best_at = payload.size();
        for (std::size_t k = from; k < payload.size(); ++k) {
            const std::size_t same = agreeing_prefix(payload.substr(k), literal);
            if (same > best) {
                best = same;
                best_at = k;
            }
        }
        return PayloadDifference{best_at + best, std::string(literal.substr(best))};
    }
    // The template is used up and bytes are left. (Nothing left cannot happen here: a reading
    // from the left that fits is a match.)
    return PayloadDifference{pos, {}};
}

} // namespace corvane::core
