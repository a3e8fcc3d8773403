#include "core/common/unicode_normalization.h"

#include "core/common/text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

namespace corvane::core {

namespace {

struct CombiningClass {
    char32_t first;
    char32_t last;
    std::uint8_t value;
};

struct Decomposition {
    char32_t from;
    char32_t first;
    char32_t second; // 0 when the character decomposes into one
};

struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

#include "core/common/nfc_tables.inc"

// Hangul syllables decompose into two or three letters and compose back by arithmetic.
constexpr char32_t hangul_base = 0xAC00;
constexpr char32_t lead_base = 0x1100;
constexpr char32_t vowel_base = 0x1161;
constexpr char32_t trail_base = 0x11A7;
constexpr char32_t lead_count = 19;
constexpr char32_t vowel_count = 21;
constexpr char32_t trail_count = 28;
constexpr char32_t syllable_count = lead_count * vowel_count * trail_count;

std::uint8_t combining_class(char32_t c) {
    if (c < 0x300) return 0;
    const auto* end = std::end(combining_classes);
    const auto* it =
        std::lower_bound(std::begin(combining_classes), end, c,
                         [](const CombiningClass& r, char32_t v) { return r.last < v; });
    return it != end && it->first <= c ? it->value : 0;
}

void decompose(char32_t c, std::u32string& out) {
    if (c >= hangul_base && c < hangul_base + syllable_count) {
        const char32_t s = c - hangul_base;
        out += lead_base + s / (vowel_count * trail_count);
        out += vowel_base + (s % (vowel_count * trail_count)) / trail_count;
        if (s % trail_count != 0) out += trail_base + s % trail_count;
        return;
    }
    const auto* end = std::end(decompositions);
    const auto* it =
        std::lower_bound(std::begin(decompositions), end, c,
                         [](const Decomposition& d, char32_t v) { return d.from < v; });
    if (it == end || it->from != c) {
        out += c;
        return;
    }
    decompose(it->first, out);
    if (it->second != 0) out += it->second;
}

std::optional<char32_t> composed(char32_t first, char32_t second) {
    if (first >= lead_base && first < lead_base + lead_count && second >= vowel_base &&
        second < vowel_base + vowel_count)
        return hangul_base +
               ((first - lead_base) * vowel_count + (second - vowel_base)) * trail_count;
    if (first >= hangul_base && first < hangul_base + syllable_count &&
        (first - hangul_base) % trail_count == 0 && second > trail_base &&
        second < trail_base + trail_count)
        return first + (second - trail_base);
    const auto* end = std::end(compositions);
    const auto* it = std::lower_bound(std::begin(compositions), end, std::pair(first, second),
                                      [](const Composition& c, std::pair<char32_t, char32_t> v) {
                                          return std::pair(c.first, c.second) < v;
                                      });
    if (it == end || it->first != first || it->second != second) return std::nullopt;
    return it->composite;
}

} // namespace

std::string to_nfc(std::string_view text) {
    // Plain ASCII is its own normal form, and it is what most names are.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    const std::optional<std::u32string> input = utf8_code_points(text);
    if (!input) return std::string(text);

    std::u32string chars;
    for (const char32_t c : *input)
        decompose(c, chars);
    // Marks between two starters go in the order of their classes, equal classes kept in turn.
    for (std::size_t i = 0; i < chars.size();) {
        if (combining_class(chars[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < chars.size() && combining_class(chars[j]) != 0)
            ++j;
        std::stable_sort(
            chars.begin() + static_cast<std::ptrdiff_t>(i),
            chars.begin() + static_cast<std::ptrdiff_t>(j),
            [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
        i = j;
    }

    // Each character joins the last starter unless a character between them of the same or a
    // higher class, or a starter, blocks it.
    std::u32string out;
    std::optional<std::size_t> starter;
    int last_class = -1;
    for (const char32_t c : chars) {
        const int cls = combining_class(c);
        if (starter && (last_class < cls || (last_class == 0 && out.size() == *starter + 1))) {
            if (const std::optional<char32_t> joined = composed(out[*starter], c)) {
                out[*starter] = *joined;
                continue;
            }
        }
        if (cls == 0) starter = out.size();
        last_class = cls;
        out += c;
    }

    std::string result;
    result.reserve(text.size());
    for (const char32_t c : out)
        append_utf8(result, c);
    return result;
}

} // namespace corvane::core
