#include "core/common/xml_writer.h"

#include <sstream>

namespace corvane::core::xml {

std::string document_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

void append_version_comment(pugi::xml_document& doc, std::string_view version) {
    doc.append_child(pugi::node_comment)
        .set_value(("SW_VERSION = " + std::string(version)).c_str());
}

} // namespace corvane::core::xml
