#include "core/common/text_util.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    std::string out(text.size() + line_break_slack, '\0');
    out.resize(copy_without_line_breaks(text, out.data()));
    return out;
}

#if defined(__SSE2__)
namespace {
// Stores the pieces of a block (copied to padded, zeros after it) between its breaks at
// out + written, sixteen bytes each time, the next piece overwriting what the last one stored
// too much. A run of breaks such as a CR LF ends one piece. Returns the new written, and in from
// the start of the piece after the last break.
std::size_t store_pieces(const char* padded, unsigned breaks, char* out, std::size_t written,
                         unsigned& from) {
    while (breaks != 0) {
        const auto at = static_cast<unsigned>(std::countr_zero(breaks));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + from)));
        written += at - from;
        // breaks holds sixteen bits, so the run ends at bit 16 at the latest.
        from = at + static_cast<unsigned>(std::countr_zero(~(breaks >> at)));
        breaks &= ~((1u << from) - 1);
    }
    return written;
}
} // namespace
#endif

std::size_t copy_without_line_breaks(std::string_view text, char* out) {
    const char* const in = text.data();
    const std::size_t size = text.size();
    std::size_t written = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a turn. A block without a break is stored as it is; a block with breaks is
    // stored once per piece between them, sixteen bytes each time from a copy of the block
    // followed by zeros, the next piece overwriting what the last one stored too much. The
    // output never runs ahead of the input, so a store ends at most line_break_slack bytes past
    // text.size().
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    alignas(16) char padded[32] = {};
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        auto breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        if (breaks == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), block);
            written += 16;
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(padded), block);
        unsigned from = 0;
        written = store_pieces(padded, breaks, out, written, from);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + from)));
        written += 16 - from;
    }
    // The last bytes, fewer than sixteen, the same way from a zeroed copy: only the bits of the
    // bytes that are there count as breaks.
    if (i < size) {
        const auto rest = static_cast<unsigned>(size - i);
        alignas(16) char tail[16] = {};
        std::memcpy(tail, in + i, rest);
        const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
                          _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)))) &
                      ((1u << rest) - 1);
        _mm_store_si128(reinterpret_cast<__m128i*>(padded), block);
        unsigned from = 0;
        written = store_pieces(padded, breaks, out, written, from);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + from)));
        written += rest - from;
        i = size;
    }
#endif
    for (; i < size; ++i) {
        out[written] = in[i];
        written += in[i] != '\r' && in[i] != '\n' ? 1 : 0;
    }
    return written;
}

std::string utc_time_text(std::chrono::system_clock::time_point when, char time_separator) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d%c%02d%c%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  time_separator, int(time.minutes().count()), time_separator,
                  int(time.seconds().count()));
    return text;
}

} // namespace corvane::core
