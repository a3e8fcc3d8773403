/*
 * Converts the program's kept values to XML text and back. Reading starts from a default Settings
 * and overwrites only the fields whose text it finds, so a failure on the way leaves defaults in
 * place. Writing builds the whole document in memory first, then hands its text to the atomic
 * writer. The two directions spell the group and element names separately, so a name changed in
 * one must change in the other.
 */
#include "core/shell/settings.h"

#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

namespace corvane::core {

namespace {

// A missing group ends the lookup here; inside a group that exists, the answer is whatever
// child_text gives for the name.
std::optional<std::string> leaf(pugi::xml_node root, const char* group, const char* name) {
    const pugi::xml_node g = xml::child(root, group);
    if (!g) return std::nullopt;
    return xml::child_text(g, name);
}

// When leaf finds nothing the flag keeps the value it came with; text other than "1", such as
// "true", turns it off.
void read_flag(pugi::xml_node root, const char* name, bool& flag) {
    if (const auto text = leaf(root, "lastinternet", name)) flag = (*text == "1");
}

// An empty value still gets its element, only without a text child.
void add_leaf(pugi::xml_node group, const char* name, const std::string& value) {
    pugi::xml_node node = group.append_child(name);
    if (!value.empty()) node.append_child(pugi::node_pcdata).set_value(value.c_str());
}

} // namespace

Settings read_settings(const std::filesystem::path& file) {
    Settings s;
    const Result<xml::Document> doc = xml::Document::load(file);
    if (!doc) return s;
    const pugi::xml_node root = doc->root();
    if (!root) return s;
    if (auto v = leaf(root, "lastproj", "projectname")) s.projectname = std::move(*v);
    if (auto v = leaf(root, "lastipadd", "ipaddress")) s.ipaddress = std::move(*v);
    if (auto v = leaf(root, "lastlang", "language")) s.language = std::move(*v);
    read_flag(root, "enable_internet", s.enable_internet);
    read_flag(root, "enable_update", s.enable_update);
    read_flag(root, "enable_jump_field_tables", s.enable_jump_field_tables);
    read_flag(root, "Double_Click_Auto_Size", s.Double_Click_Auto_Size);
    return s;
}

std::string settings_xml(const Settings& s) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Conf_Settings");
    add_leaf(root.append_child("lastproj"), "projectname", s.projectname);
    add_leaf(root.append_child("lastipadd"), "ipaddress", s.ipaddress);
    add_leaf(root.append_child("lastlang"), "language", s.language);
    // All four flags share this group, where read_flag looks for them.
    pugi::xml_node internet = root.append_child("lastinternet");
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    add_leaf(internet, "enable_internet", flag(s.enable_internet));
    add_leaf(internet, "enable_update", flag(s.enable_update));
    add_leaf(internet, "enable_jump_field_tables", flag(s.enable_jump_field_tables));
    add_leaf(internet, "Double_Click_Auto_Size", flag(s.Double_Click_Auto_Size));
    return xml::document_text(doc);
}

WriteResult write_settings(const std::filesystem::path& file, const Settings& settings) {
    return write_file_atomic(file, settings_xml(settings));
}

} // namespace corvane::core
