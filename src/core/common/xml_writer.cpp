#include "core/common/xml_writer.h"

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
    return escape_carriage_returns(out.str());
}

void append_version_comment(pugi::xml_document& doc, std::string_view version) {
    doc.append_child(pugi::node_comment)
        .set_value(("SW_VERSION = " + std::string(version)).c_str());
}

} // namespace corvane::core::xml
