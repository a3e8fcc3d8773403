#include "core/common/xml_writer.h"

#include <algorithm>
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

bool forbidden(std::uint32_t c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The length of a character reference to a forbidden character at the start of text
// ("&#1;", "&#x0B;"), or 0.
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
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return forbidden(static_cast<unsigned char>(c)); });
}

std::string without_forbidden_xml_chars(std::string_view written) {
    std::string out;
    out.reserve(written.size());
    for (std::size_t i = 0; i < written.size();) {
        if (forbidden(static_cast<unsigned char>(written[i]))) {
            ++i;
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
