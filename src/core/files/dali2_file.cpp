#include "core/files/dali2_file.h"

#include "core/common/xml_reader.h"

namespace corvane::core::dali2_file {

namespace {

constexpr xml::RowNames rule_row{rule_attributes};
constexpr xml::RowNames function_row{function_attributes};

bool is_root(pugi::xml_node element) {
    return std::string_view(element.name()) == root_name;
}

std::string foreign_root_reason(pugi::xml_node element) {
    return std::string("the root element is \"") + element.name() + "\", not " + root_name;
}

} // namespace

static_assert(rule_attribute_count <= xml::RowNames::max_fields);

Result<pugi::xml_node> find_root(const xml::Document& document) {
    if (const pugi::xml_node root = document.root_named(root_name)) return root;
    return Failure::because(foreign_root_reason(document.root()));
}

Result<Reading> read(pugi::xml_node root) {
    if (!is_root(root)) return Failure::because(foreign_root_reason(root));
    Reading reading;
    // In the order the compiler looks for them, so that both name the same one first.
    const pugi::xml_node rules = xml::child(root, rules_section);
    if (!rules)
        return Failure::because(std::string("the element ") + rules_section + " is missing");
    const pugi::xml_node functions = xml::child(root, functions_section);
    if (!functions)
        return Failure::because(std::string("the element ") + functions_section + " is missing");
    files::read_table_rows(functions, function_row, reading.functions);
    files::read_table_rows(rules, rule_row, reading.rules);
    return reading;
}

Result<std::optional<Reading>> load(const std::filesystem::path& path, std::string* foreign_root) {
    if (foreign_root) foreign_root->clear();
    Result<std::optional<xml::Document>> doc = xml::Document::load_if_present(path);
    if (!doc) return doc.failure();
    if (!*doc) return std::optional<Reading>();
    const auto in_file = [&](const std::string& reason) {
        return Failure::because(path.filename().string() + ": " + reason);
    };
    const Result<pugi::xml_node> root = find_root(**doc);
    if (!root) {
        if (foreign_root) *foreign_root = (*doc)->root().name();
        return in_file(root.reason());
    }
    Result<Reading> reading = read(*root);
    if (!reading) return in_file(reading.reason());
    return std::optional<Reading>(std::move(*reading));
}

} // namespace corvane::core::dali2_file
