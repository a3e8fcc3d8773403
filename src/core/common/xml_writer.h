#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace corvane::core::xml {

// A document's text as the program writes its own files: indented, UTF-8, no declaration.
std::string document_text(const pugi::xml_document& doc);

// Appends, after the root, the comment "SW_VERSION = <version>" that every project file carries.
void append_version_comment(pugi::xml_document& doc, std::string_view version);

} // namespace corvane::core::xml
