#include "core/common/text_util.h"

#include <algorithm>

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

std::string remove_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return c != '\r' && c != '\n'; });
    return out;
}

} // namespace corvane::core
