#include "core/files/dali2_file.h"

#include "core/common/xml_reader.h"

namespace corvane::core::dali2_file {

namespace {

constexpr xml::RowNames rule_row{rule_attributes};
constexpr xml::RowNames function_row{function_attributes};

} // namespace

static_assert(rule_attribute_count <= xml::RowNames::max_fields);

Result<Reading> read(pugi::xml_node root) {
    Reading reading;
    reading.root_name = root.name();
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

Result<std::optional<Reading>> load(const std::filesystem::path& path) {
    Result<std::optional<xml::Document>> doc = xml::Document::load_if_present(path);
    if (!doc) return doc.failure();
    if (!*doc) return std::optional<Reading>();
    Result<Reading> reading = read((*doc)->root());
    if (!reading) return Failure::because(path.filename().string() + ": " + reading.reason());
    return std::optional<Reading>(std::move(*reading));
}

} // namespace corvane::core::dali2_file
