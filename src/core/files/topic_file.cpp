#include "core/files/topic_file.h"

#include "core/common/xml_reader.h"

namespace corvane::core::topic_file {

namespace {

constexpr xml::RowNames publish_row{publish_attributes};
constexpr xml::RowNames subscribe_row{subscribe_attributes};

} // namespace

static_assert(pub::count <= xml::RowNames::max_fields);

std::optional<std::string> Reading::missing_section() const {
    for (const auto& [there, name] :
         {std::pair(has_publish, publish_section), std::pair(has_subscribe, subscribe_section)}) {
        if (!there) return std::string("the element ") + name + " is missing";
    }
    return std::nullopt;
}

Reading read(pugi::xml_node root) {
    Reading reading;
    reading.root_name = root.name();
    const pugi::xml_node publish = xml::child(root, publish_section);
    const pugi::xml_node subscribe = xml::child(root, subscribe_section);
    reading.has_publish = static_cast<bool>(publish);
    reading.has_subscribe = static_cast<bool>(subscribe);
    files::read_table_rows(publish, publish_row, reading.publish);
    files::read_table_rows(subscribe, subscribe_row, reading.subscribe);
    return reading;
}

Result<std::optional<Reading>> load(const std::filesystem::path& path) {
    Result<std::optional<xml::Document>> doc = xml::Document::load_if_present(path);
    if (!doc) return doc.failure();
    if (!*doc) return std::optional<Reading>();
    return std::optional<Reading>(read((*doc)->root()));
}

} // namespace corvane::core::topic_file
