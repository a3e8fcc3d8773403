#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Where a received payload first departs from its topic's template.
struct PayloadDifference {
    // Bytes into the payload. It is the start of a character: a payload that agrees with the
    // template in the first bytes of a character only differs where that character begins.
    std::size_t offset = 0;
    // The template's text expected there, from the start of a character: the rest of a literal
    // part, or a keyword followed by the literal text that should come after its value. Empty:
    // the payload should end there.
    std::string expected;

    bool operator==(const PayloadDifference&) const = default;
};

// A published topic's template as a matcher of the payloads the converter sends for it.
//
// The template is read as the template preview reads it: a keyword is a name of the legend
// (topic_keywords) between two "$"; an unknown $NAME$ and a "$" that opens no name are literal
// text, sent as they are. Line breaks are removed, as the compiler removes them before the
// template reaches the converter.
//
// A payload matches when some choice of keyword values makes the template equal to it, byte
// for byte: the literal parts in order, each keyword standing for a value of at least one
// byte, any bytes ($DESC$, a description the installer may leave blank, may also be empty).
// Adjacent keywords together stand for a run of at least as many bytes as they are keywords
// that may not be empty. A template without keywords matches only itself, the empty template
// only the empty payload.
class PayloadTemplate {
public:
    PayloadTemplate() : PayloadTemplate(std::string_view()) {}
    explicit PayloadTemplate(std::string_view stored);

    // The template as the converter has it: line breaks removed.
    const std::string& text() const { return text_; }
    bool has_keywords() const;

    bool matches(std::string_view payload) const;
    // std::nullopt when the payload matches. Otherwise the difference as a reading from the left
    // finds it: each keyword takes the shortest value after which the next literal part
    // follows; when that part never follows, the difference is placed after the longest
    // beginning of it that does, counted in whole characters, the first of equal ones (or at
    // the payload's end when not even its first character does).
    std::optional<PayloadDifference> first_difference(std::string_view payload) const;

private:
    // A literal text, or a run of adjacent keywords with the least number of bytes it takes.
    struct Part {
        bool keywords = false;
        std::string text; // the literal, or the keywords as written
        std::size_t least = 0;
    };

    std::string text_;
    std::vector<Part> parts_; // literals and keyword runs alternate
};

} // namespace corvane::core
