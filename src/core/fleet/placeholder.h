#pragma once

#include "core/common/result.h"
#include "core/common/xml_reader.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// A template project is an ordinary project whose text values may hold placeholders
// "${NAME}": NAME is a letter or "_", then letters, digits or "_" (ASCII), at most 64
// characters. Anything else ("$", "${", "${1x}", "$CHANNEL$") is literal text. The legend's
// template keywords are read first, so the "$" that closes "$CHANNEL$" opens nothing.
namespace corvane::core::fleet {

inline constexpr std::size_t max_name_length = 64;

// One placeholder in a text: where "${" starts, the length up to and with "}", and the name.
struct PlaceholderSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string_view name;
};

// Whether a text is a placeholder's name.
bool valid_name(std::string_view name);

// Every placeholder in a text, from the left.
std::vector<PlaceholderSpan> placeholders_in(std::string_view text);
bool holds_placeholder(std::string_view text);

// A placeholder found in a project: the file, the row of a table (1 and up; 0 outside a
// table) and the field ("Ethernet_IP4", "MQTT_Publish.Topic"), as `check` names places.
struct Placeholder {
    std::string name;
    std::string file;
    int row = 0;
    std::string field;
};

// "ParGen.xml, Ethernet_IP4" or "MQTT_Set_Topic.xml, row 3, MQTT_Publish.Topic".
std::string place_text(const Placeholder& p);

// The placeholders of one project file's loaded root, read through that file's reading.
// file_name is one of the four project file names; DALI_Access.xml holds only switches, which
// its reading keeps as such, so it never holds one.
std::vector<Placeholder> placeholders_in_file(std::string_view file_name, pugi::xml_node root);

// Whether a document may hold a placeholder at all: a quick look at every value, for the
// compiler, which then asks placeholders_in_file where.
bool document_may_hold_placeholder(const xml::Document& document);

// The placeholders of the project in a folder, file by file in the usual order; a file that
// is there but cannot be read is a failure, with the reader's reason.
Result<std::vector<Placeholder>> find_placeholders(const std::filesystem::path& project_dir);

// The names, each once, in the order they first occur.
std::vector<std::string> placeholder_names(const std::vector<Placeholder>& found);

using Values = std::map<std::string, std::string>;

// Values given as name and value pairs, in the order given; a name given twice is refused.
Result<Values> values_from_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);

// One project file as the template makes it.
struct FileText {
    std::string name;
    std::string text;
};

// Text with each placeholder whose name has a value replaced by it, so that it reads back as
// the value wherever it lands in the XML: escaped in a text or an attribute, as it is inside a
// CDATA section (which is closed and opened again around a "]]>" or a carriage return, the
// two it cannot hold); every other byte as it was. One pass: a value holding "${X}" is not
// expanded again.
std::string replace_placeholders(std::string_view xml_text, const Values& values);

// The project files of a template folder with every placeholder replaced. Refused: a
// placeholder without a value, a value for a placeholder that does not occur, a value holding
// a character XML cannot hold, a template file that cannot be read. A file without
// placeholders comes out byte for byte.
Result<std::vector<FileText>> fill_template(const std::filesystem::path& template_dir,
                                            const Values& values);

} // namespace corvane::core::fleet
