#include "core/shell/settings.h"

#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

namespace corvane::core {

namespace {

constexpr const char* root_name = "Conf_Settings";

// A missing group ends the lookup here; inside a group that exists, the answer is whatever
// child_text gives for the name.
std::optional<std::string> leaf(pugi::xml_node root, const char* group, const char* name) {
    const pugi::xml_node g = xml::child(root, group);
    if (!g) return std::nullopt;
    return xml::child_text(g, name);
}

// An empty value still gets its element, only without a text child.
void add_leaf(pugi::xml_node group, const char* name, const std::string& value) {
    pugi::xml_node node = group.append_child(name);
    if (!value.empty()) node.append_child(pugi::node_pcdata).set_value(value.c_str());
}

} // namespace

std::string read_text_setting(const std::string& text) {
    return text;
}

std::string write_text_setting(const std::string& value) {
    return value;
}

bool read_flag_1_0(const std::string& text) {
    return text == "1";
}

std::string write_flag_1_0(const bool& on) {
    return on ? "1" : "0";
}

Settings read_settings(const std::filesystem::path& file) {
    Settings s;
    const Result<xml::Document> doc = xml::Document::load(file);
    if (!doc) return s;
    const pugi::xml_node root = doc->root();
    if (!root) return s;
    for_each_setting([&](const auto& setting) {
        if (const auto text = leaf(root, setting.group, setting.element))
            s.*setting.member = setting.format.read(*text);
    });
    return s;
}

std::string settings_xml(const Settings& s) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(root_name);
    for_each_setting([&](const auto& setting) {
        pugi::xml_node group = xml::child(root, setting.group);
        if (!group) group = root.append_child(setting.group);
        add_leaf(group, setting.element, setting.format.write(s.*setting.member));
    });
    return xml::document_text(doc);
}

WriteResult write_settings(const std::filesystem::path& file, const Settings& settings) {
    return write_file_atomic(file, settings_xml(settings));
}

} // namespace corvane::core
