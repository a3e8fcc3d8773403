#include "core/common/path_util.h"

#include <algorithm>
#include <iterator>

namespace corvane::core {

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length keeps the NUL in the set; without it the literal would be taken to end
    // just before.
    if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
    const std::filesystem::path p = path_from_utf8(name);
    return !p.has_root_path() && p.filename() == p;
}

namespace {

struct Folding {
    char32_t from;
    char32_t to;
};

// Entries must stay in ascending order of from, since fold finds them by binary search; a
// character without an entry folds to itself.
constexpr Folding case_folding[] = {
#include "core/common/case_folding_table.inc"
};

char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    const auto* end = std::end(case_folding);
    const auto* it = std::lower_bound(std::begin(case_folding), end, c,
                                      [](const Folding& f, char32_t v) { return f.from < v; });
    return it != end && it->from == c ? it->to : c;
}

// The next character of a UTF-8 text, folded. A byte that starts no valid sequence stands for
// itself, above every character, so such names still compare and sort consistently.
char32_t next_folded(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++i;
        return fold(lead);
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    }
    // The length is checked before any continuation byte is read, so a sequence cut off by the end
    // of the text counts as invalid. For "Ü", bytes C3 9C, c goes from 3 to (3 << 6) | 0x1C =
    // 0xDC.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        valid = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3F);
    }
    if (!valid) {
        // Only the lead byte is consumed, so decoding resumes at the very next one: C3 41 gives
        // 0x1100C3, then "a".
        ++i;
        return 0x110000 + lead;
    }
    i += static_cast<std::size_t>(length);
    return fold(c);
}

// -1, 0 or 1 as a is ordered before, with or after b, letter case set aside.
int compare_folded(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = next_folded(a, i);
        const char32_t y = next_folded(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    // Everything compared so far matched, so the name that ends first sorts first.
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

WindowsNameFault windows_name_fault(std::string_view name) {
    using Rule = WindowsNameFault::Rule;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20 ||
            std::string_view("<>:\"/\\|?*").find(name[i]) != std::string_view::npos)
            return {Rule::forbidden_character, name.substr(i, 1)};
    if (name.empty() || name.back() == ' ' || name.back() == '.')
        return {Rule::blank_or_dot_at_end, name.substr(name.empty() ? 0 : name.size() - 1)};
    // Windows takes the part before the first dot, trailing blanks dropped, as the device name.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    if (stem.size() == 3) {
        for (const char* device : {"CON", "PRN", "AUX", "NUL"})
            if (equal_ignoring_case(stem, device)) return {Rule::device_name, stem};
    } else if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
        for (const char* device : {"COM", "LPT"})
            if (equal_ignoring_case(stem.substr(0, 3), device)) return {Rule::device_name, stem};
    }
    return {};
}

bool is_portable_file_name(std::string_view name) {
    return windows_name_fault(name).rule == WindowsNameFault::Rule::none;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return compare_folded(a, b) == 0;
}

bool less_ignoring_case(std::string_view a, std::string_view b) {
    return compare_folded(a, b) < 0;
}

} // namespace corvane::core
