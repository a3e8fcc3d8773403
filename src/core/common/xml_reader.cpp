#include "core/common/xml_reader.h"

#include "core/common/file_io.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// A wider pass over the bytes where the compiler can build it for processors that have it,
// chosen when the program runs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVANE_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace corvane::core::xml {

namespace {

// Line and column (both from 1) of a byte offset into the original text.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::ptrdiff_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    const auto end =
        std::min<std::size_t>(offset < 0 ? 0 : static_cast<std::size_t>(offset), text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column; // UTF-8 continuation bytes do not start a new column
        }
    }
    return {line, column};
}

// True for a character XML 1.0 forbids in a document even as a reference: the control
// characters other than tab, line feed and carriage return. The other two it forbids, U+FFFE
// and U+FFFF, are three bytes in UTF-8 that start with lead_byte (see noncharacter_at).
bool forbidden_char(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}
constexpr unsigned char lead_byte = 0xEF;

// Whether U+FFFE or U+FFFF (EF BF BE, EF BF BF) starts at text[k], of size bytes in all.
bool noncharacter_at(const char* text, std::size_t k, std::size_t size) {
    return k + 3 <= size && static_cast<unsigned char>(text[k]) == lead_byte &&
           static_cast<unsigned char>(text[k + 1]) == 0xBF &&
           (static_cast<unsigned char>(text[k + 2]) & 0xFE) == 0xBE;
}

// What in a value XML forbids, as the message names it; nullptr when nothing.
const char* forbidden_in(const char* text) {
    // Every value of a compiled project passes through here: eight bytes are tested at once
    // for any byte below 0x20 or a lead byte of U+FFFE, and only such a word is looked at
    // byte by byte.
    const std::size_t size = std::strlen(text);
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const auto byte_at = [&](std::size_t k) -> const char* {
        if (forbidden_char(static_cast<unsigned char>(text[k])))
            return "a control character that XML does not allow";
        if (noncharacter_at(text, k, size))
            return "the character U+FFFE or U+FFFF, which XML does not allow";
        return nullptr;
    };
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        const std::uint64_t lead = word ^ (ones * lead_byte);
        if ((((word - ones * 0x20) & ~word) | ((lead - ones) & ~lead)) & (ones * 0x80)) {
            for (std::size_t k = i; k < i + 8; ++k)
                if (const char* what = byte_at(k)) return what;
        }
    }
    for (; i < size; ++i)
        if (const char* what = byte_at(i)) return what;
    return nullptr;
}

// Whether the character reference at the start of text ("&#...;") may stand for a forbidden
// character. A reference this cannot read counts as one, so that the values are looked at.
bool forbidden_reference(std::string_view text) {
    const char* at = text.data() + 2;
    const char* const end = text.data() + text.size();
    const bool hex = at < end && *at == 'x';
    if (hex) ++at;
    const char* const first = at;
    const char* const last = end - first > 8 ? first + 8 : end; // eight digits are plenty
    std::uint32_t value = 0;
    if (hex) {
        for (; at < last; ++at) {
            const auto c = static_cast<unsigned char>(*at);
            std::uint32_t digit = c - '0';
            if (digit > 9) {
                const std::uint32_t letter = (c | 0x20u) - 'a'; // either case
                if (letter >= 6) break;
                digit = letter + 10;
            }
            value = value * 16 + digit;
        }
    } else {
        for (std::uint32_t digit = 0;
             at < last && (digit = static_cast<unsigned char>(*at) - '0') < 10; ++at)
            value = value * 10 + digit;
    }
    if (at == first || at == end || *at != ';') return true;
    return (value < 0x20 && forbidden_char(static_cast<unsigned char>(value))) || value == 0xFFFE ||
           value == 0xFFFF;
}

// Whether the byte at k is a control byte, the start of U+FFFE or U+FFFF, or an ampersand, that
// may make a forbidden character: see may_hold_forbidden_char.
bool suspect_at(std::string_view text, std::size_t k) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    const auto c = static_cast<unsigned char>(data[k]);
    if (c == lead_byte) return noncharacter_at(data, k, size);
    if (c != '&') return forbidden_char(c);
    if (k + 1 >= size || data[k + 1] != '#') return false;
    // "&#10;" and "&#13;", the line breaks in templates, are by far the most common.
    if (k + 5 <= size && data[k + 2] == '1' && (data[k + 3] == '0' || data[k + 3] == '3') &&
        data[k + 4] == ';')
        return false;
    return forbidden_reference(text.substr(k));
}

// The marks the vector passes find most often, told apart in place: a line feed, and the
// references "&#10;" and "&#13;" (a mark on '&' is followed by '#'). at has five bytes to read.
inline bool harmless_mark(const char* at) {
    return *at == '\n' ||
           (*at == '&' && at[2] == '1' && (at[3] == '0' || at[3] == '3') && at[4] == ';');
}

#if defined(__SSE2__)
// The vector part of may_hold_forbidden_char with the processor's 16-byte operations: from i on,
// as far as whole turns go; i is left where the rest is to be looked at byte by byte.
bool scan_sse2(std::string_view text, std::size_t& i) {
    const char* const data = text.data();
    const __m128i below_space = _mm_set1_epi8(0x1F);
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i lead = _mm_set1_epi8(static_cast<char>(lead_byte));
    // The bytes of interest in the sixteen at data + at (reading one more, for the '#' after an
    // ampersand in the last place), one bit each.
    const auto marks = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        const __m128i control = _mm_or_si128(
            _mm_cmpeq_epi8(_mm_min_epu8(block, below_space), block), _mm_cmpeq_epi8(block, lead));
        const __m128i reference =
            _mm_and_si128(_mm_cmpeq_epi8(block, ampersand), _mm_cmpeq_epi8(next, hash));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, reference)));
    };
    // Thirty-two bytes a turn: most turns find nothing and go straight on.
    // The turns stop five bytes before the end, so that a mark's "&#nn;" can be read in place.
    for (; i + 37 <= text.size(); i += 32) {
        auto mask = marks(i) | marks(i + 16) << 16;
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
            if (harmless_mark(data + k)) continue;
            if (suspect_at(text, k)) return true;
        }
    }
    return false;
}
#endif

#if defined(CORVANE_SCAN_AVX2)
bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// The vector part of holds_control_byte with 32-byte operations, 128 bytes a turn: npos when a
// forbidden byte is found, else where the rest is to be looked at. Each byte's two halves look
// up a bit each in two small tables (bit 0: high half 0, bit 1: high half 1, bit 2: the lead
// byte 0xEF); a byte is forbidden when the two bits meet.
__attribute__((target("avx2"))) std::size_t control_bytes_avx2(const char* data, std::size_t size) {
    // By the low half: forbidden below 0x10 except 0x00, 0x09, 0x0A and 0x0D; always from 0x10;
    // 0xEF.
    const __m256i by_low = _mm256_setr_epi8(2, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 2, 3, 7, //
                                            2, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 2, 3, 7);
    const __m256i by_high = _mm256_setr_epi8(1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, //
                                             1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const auto forbidden = [&](std::size_t at) __attribute__((target("avx2"))) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
        const __m256i low = _mm256_shuffle_epi8(by_low, _mm256_and_si256(block, nibble));
        const __m256i high =
            _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(block, 4), nibble));
        return _mm256_and_si256(low, high);
    };
    std::size_t i = 0;
    for (; i + 128 <= size; i += 128) {
        const __m256i marks =
            _mm256_or_si256(_mm256_or_si256(forbidden(i), forbidden(i + 32)),
                            _mm256_or_si256(forbidden(i + 64), forbidden(i + 96)));
        if (!_mm256_testz_si256(marks, marks)) return std::string_view::npos;
    }
    for (; i + 64 <= size; i += 64) {
        const __m256i marks = _mm256_or_si256(forbidden(i), forbidden(i + 32));
        if (!_mm256_testz_si256(marks, marks)) return std::string_view::npos;
    }
    return i;
}
#endif

// Whether the text as read may give a value with a forbidden character once parsed: it holds
// a control byte other than tab, line feed and carriage return (a text in UTF-16 always does,
// so it is always checked after the parse), U+FFFE or U+FFFF, or a character reference to one. When
// it holds neither, no value of the parsed document can, and the walk over every value is spared.
// One pass over the bytes, sixteen at a time where the processor allows. For a text parsed in
// place, holds_control_byte looks at the buffer after the parse instead.
bool may_hold_forbidden_char(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (scan_sse2(text, i)) return true;
#endif
    for (; i < text.size(); ++i)
        if (suspect_at(text, i)) return true;
    return false;
}

// Whether a buffer after an in-place parse holds a forbidden character. Every value then lies
// in the buffer with its references decoded, so a value with a forbidden character shows it
// there as a byte; the buffer also holds the zero bytes that end each name and value, which
// are passed over with tab, line feed and carriage return. Any other byte below 0x20 (in a
// value, a comment or a stale byte the parse left behind), and the byte 0xEF that U+FFFE and
// U+FFFF start with, send the values to the walk, which decides; a byte-order mark before the
// text is passed over. Unlike the pass before the parse, no byte needs a second look.
bool holds_control_byte(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
#if defined(CORVANE_SCAN_AVX2)
    if (has_avx2()) i = control_bytes_avx2(data, size);
    if (i == std::string_view::npos) return true;
#endif
#if defined(__SSE2__)
    const __m128i below_space = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lead = _mm_set1_epi8(static_cast<char>(lead_byte));
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, below_space), block);
        const __m128i allowed =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, tab)),
                         _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
        const __m128i marks =
            _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(block, lead));
        if (_mm_movemask_epi8(marks) != 0) return true;
    }
#endif
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if ((c != '\0' && forbidden_char(c)) || c == lead_byte) return true;
    }
    return false;
}

// What makes a document that pugixml accepted not well-formed XML, which a standard reader
// refuses: a second element at the top level, or a control character, U+FFFE or U+FFFF in a
// text or an attribute value, typed or written as a character reference. Returns the offset of the
// offending node and the reason, or nothing when the document is sound. The values are looked
// at only when check_values is set, i.e. when the text before the parse may hold such a character.
std::optional<std::pair<std::ptrdiff_t, std::string>> not_well_formed(const pugi::xml_document& doc,
                                                                      bool check_values) {
    bool root_seen = false;
    for (pugi::xml_node node : doc.children()) {
        if (node.type() != pugi::node_element) continue;
        if (root_seen)
            return std::make_pair(node.offset_debug(),
                                  std::string("a second element after the root element"));
        root_seen = true;
    }
    if (!check_values) return std::nullopt;
    struct Walker : pugi::xml_tree_walker {
        std::optional<std::pair<std::ptrdiff_t, std::string>> found;
        bool for_each(pugi::xml_node& node) override {
            const char* what = node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata
                                   ? forbidden_in(node.value())
                                   : nullptr;
            for (pugi::xml_attribute a = node.first_attribute(); a && !what; a = a.next_attribute())
                what = forbidden_in(a.value());
            if (!what) return true;
            found.emplace(node.offset_debug(), what);
            return false;
        }
    } walker;
    const_cast<pugi::xml_document&>(doc).traverse(walker);
    return walker.found;
}

} // namespace

Result<Document> Document::load(const std::filesystem::path& path) {
    // read_file_bytes refuses pipes, devices and oversized files before anything is parsed.
    Result<FileBytes> read = read_file_bytes(path);
    if (!read) return read.failure();
    return parse_read(path, *read);
}

Result<std::optional<Document>> Document::load_if_present(const std::filesystem::path& path) {
    Result<std::optional<FileBytes>> read = read_file_bytes_if_present(path);
    if (!read) return read.failure();
    if (!*read) return std::optional<Document>();
    Result<Document> document = parse_read(path, **read);
    if (!document) return document.failure();
    return std::optional<Document>(std::move(*document));
}

Result<Document> Document::parse_read(const std::filesystem::path& path, FileBytes& bytes) {
    const std::string name = path.filename().string();
    // Parsed in place, without a copy; the parse changes the text, so a message that needs a
    // line and column reads the file again for them.
    Document document;
    document.text_ = std::move(bytes.data);
    const pugi::xml_parse_result result = document.doc_->load_buffer_inplace(
        document.text_.get(), bytes.size, parse_options, pugi::encoding_auto);
    // A text pugixml had to convert (UTF-16, say) was parsed into a buffer of its own, and the
    // values are always walked; otherwise the buffer tells whether they need to be.
    const auto inside = [&](const char* at) {
        const auto p = reinterpret_cast<std::uintptr_t>(at);
        const auto start = reinterpret_cast<std::uintptr_t>(document.text_.get());
        return p >= start && p - start < bytes.size;
    };
    const bool in_place = result && inside(document.root().name());
    const bool check_values =
        !in_place || holds_control_byte(std::string_view(document.text_.get(), bytes.size));
    const auto original = [&] {
        Result<std::string> again = read_file(path);
        return again ? std::move(*again) : std::string();
    };
    std::string error;
    if (!document.check(result, check_values, name, original, error))
        return Failure::because(std::move(error));
    if (in_place) document.in_place_size_ = bytes.size;
    return document;
}

Result<Document> Document::parse(std::string text, std::string_view name) {
    Document document;
    // pugixml parses its own copy, so the text stays intact for the line and column of an error.
    const pugi::xml_parse_result result =
        document.doc_->load_buffer(text.data(), text.size(), parse_options, pugi::encoding_auto);
    const auto original = [&]() -> const std::string& { return text; };
    std::string error;
    if (!document.check(result, may_hold_forbidden_char(text), name, original, error))
        return Failure::because(std::move(error));
    return document;
}

template <typename Original>
bool Document::check(const pugi::xml_parse_result& result, bool check_values, std::string_view name,
                     const Original& original, std::string& error) const {
    const auto at = [&](std::ptrdiff_t offset, std::string_view reason) {
        const auto [line, column] = line_column(original(), offset);
        error = std::string(name) + ": line " + std::to_string(line) + ", column " +
                std::to_string(column) + ": " + std::string(reason);
        return false;
    };
    if (!result) return at(result.offset, result.description());
    if (!root()) {
        error = std::string(name) + ": the document has no root element";
        return false;
    }
    if (const auto fault = not_well_formed(*doc_, check_values))
        return at(fault->first, fault->second);
    return true;
}

pugi::xml_node Document::root() const {
    for (pugi::xml_node node : doc_->children()) {
        if (node.type() == pugi::node_element) return node;
    }
    return {};
}

pugi::xml_node Document::root_named(const char* name) const {
    return doc_->child(name);
}

// pugixml's own lookups compare names without measuring them first, which matters when a
// compile looks up a dozen attributes on each of hundreds of rows.
pugi::xml_node child(pugi::xml_node parent, const char* name) {
    return parent.child(name);
}

std::string text(pugi::xml_node element) {
    std::string out;
    for (pugi::xml_node node : element.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            out += node.value();
    }
    return out;
}

bool text_is(pugi::xml_node element, std::string_view value) {
    const pugi::xml_node first = element.first_child();
    // The null node is the only one of type node_null.
    const pugi::xml_node_type type = first.type();
    if (type == pugi::node_null) return value.empty();
    const bool character_data = type == pugi::node_pcdata || type == pugi::node_cdata;
    // The usual element holds one piece of text, which is compared where it lies.
    if (character_data && first.next_sibling().type() == pugi::node_null) {
        return value == first.value();
    }
    return text(element) == value;
}

std::optional<std::string> child_text(pugi::xml_node parent, const char* name) {
    const pugi::xml_node node = parent.child(name);
    if (!node) return std::nullopt;
    return text(node);
}

std::optional<std::string_view> attribute(pugi::xml_node element, const char* name) {
    const pugi::xml_attribute attr = element.attribute(name);
    if (!attr) return std::nullopt;
    return std::string_view(attr.value());
}

} // namespace corvane::core::xml
