#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace corvane::core::xml {

// A document's text as the program writes its own files: indented, UTF-8, no declaration.
std::string document_text(const pugi::xml_document& doc);

// True when the text holds a control character other than tab, line feed and carriage return,
// or U+FFFE or U+FFFF: XML cannot hold one, not even as a character reference.
bool holds_forbidden_xml_char(std::string_view text);

// A written document's text with every character XML cannot hold taken out, whether raw or
// escaped as a character reference. The windows refuse such characters before anything is
// written; this keeps any file the program writes readable by every XML reader.
std::string without_forbidden_xml_chars(std::string_view written);

// Appends, after the root, the comment "SW_VERSION = <version>" that every project file carries.
void append_version_comment(pugi::xml_document& doc, std::string_view version);

} // namespace corvane::core::xml
