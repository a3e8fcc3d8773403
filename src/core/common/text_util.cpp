#include "core/common/text_util.h"

#include <algorithm>
#include <cstring>

namespace corvane::core {

namespace {
bool is_trimmed(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
} // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_trimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_trimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool yes_exact(std::string_view text) {
    return text == "Y";
}

bool yes_any_case(std::string_view text) {
    return text == "Y" || text == "y";
}

bool yes_trimmed_any_case(std::string_view text) {
    return yes_any_case(trim(text));
}

std::string remove_line_breaks(std::string_view text) {
    // memchr finds the next break far faster than a test of every character; each search
    // runs again only once the break it found has been passed.
    const char* at = text.data();
    const char* const end = at + text.size();
    const auto find = [&](char c) {
        return static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)));
    };
    const char* cr = find('\r');
    const char* lf = find('\n');
    if (!cr && !lf) return std::string(text); // the usual text: one copy, nothing to cut
    std::string out;
    out.reserve(text.size());
    while (at < end) {
        if (cr && cr < at) cr = find('\r');
        if (lf && lf < at) lf = find('\n');
        const char* cut = end;
        if (cr && cr < cut) cut = cr;
        if (lf && lf < cut) cut = lf;
        out.append(at, cut);
        at = cut + 1;
    }
    return out;
}

} // namespace corvane::core
