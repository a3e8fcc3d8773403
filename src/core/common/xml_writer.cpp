#include "core/common/xml_writer.h"

#include <cstdint>
#include <sstream>

namespace corvane::core::xml {

namespace {

// A reader turns a raw CR in element text into LF, so a value pasted with CRLF line ends would
// change at the next load. pugixml escapes CR in attributes but writes it raw in text; as the
// program writes no CR into comments or CDATA, every raw CR left in its output is element text.
std::string escape_carriage_returns(std::string text) {
    if (text.find('\r') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 64);
    for (const char c : text) {
        if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string document_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return escape_carriage_returns(without_forbidden_xml_chars(out.str()));
}

namespace {

// The characters XML 1.0 forbids even as a reference that a text may hold: the control
// characters other than tab, line feed and carriage return, and U+FFFE and U+FFFF.
bool forbidden(std::uint32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// The length of a forbidden character at the start of UTF-8 text: 1 for a control character,
// 3 for U+FFFE and U+FFFF (EF BF BE, EF BF BF), 0 for any other.
std::size_t forbidden_at(std::string_view text) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x20) return forbidden(c) ? 1 : 0;
    if (c != 0xEF || text.size() < 3) return 0;
    const bool noncharacter = static_cast<unsigned char>(text[1]) == 0xBF &&
                              (static_cast<unsigned char>(text[2]) & 0xFE) == 0xBE;
    return noncharacter ? 3 : 0;
}

// The length of a character reference to a forbidden character at the start of text
// ("&#1;", "&#x0B;", "&#xFFFE;"), or 0.
std::size_t forbidden_reference(std::string_view text) {
    if (!text.starts_with("&#")) return 0;
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    std::size_t i = hex ? 3 : 2;
    std::uint32_t value = 0;
    const std::size_t first = i;
    for (; i < text.size() && i - first < 8; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (i == first || i >= text.size() || text[i] != ';') return 0;
    return forbidden(value) ? i + 1 : 0;
}

} // namespace

bool holds_forbidden_xml_char(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (forbidden_at(text.substr(i)) != 0) return true;
    return false;
}

std::string without_forbidden_xml_chars(std::string_view written) {
    std::string out;
    out.reserve(written.size());
    for (std::size_t i = 0; i < written.size();) {
        if (const std::size_t raw = forbidden_at(written.substr(i))) {
            i += raw;
        } else if (const std::size_t n =
                       written[i] == '&' ? forbidden_reference(written.substr(i)) : 0) {
            i += n;
        } else {
            out += written[i++];
        }
    }
    return out;
}

void append_version_comment(pugi::xml_document& doc, std::string_view version) {
    doc.append_child(pugi::node_comment)
        .set_value(("SW_VERSION = " + std::string(version)).c_str());
}

} // namespace corvane::core::xml
