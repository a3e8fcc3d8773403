#include "core/files/device_file.h"

#include "core/common/xml_reader.h"

namespace corvane::core::device_file {

std::string element_name(int device, DeviceElement element) {
    return std::string(device_prefix) + std::to_string(device) +
           std::string(suffixes[static_cast<std::size_t>(element)]);
}

Reading read(pugi::xml_node root) {
    Reading reading;
    reading.root_name = root.name();
    std::array<std::uint8_t, device_count> seen{}; // a bit per DeviceElement
    for (pugi::xml_node node = root.first_child();; node = node.next_sibling()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_null) break;
        if (type != pugi::node_element) continue;
        const auto name = device_element(node.name());
        if (!name) continue;
        const auto n = static_cast<std::size_t>(name->device);
        const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(name->element));
        if (seen[n] & bit) continue;
        seen[n] |= bit;
        Device& device = reading.devices[n];
        switch (name->element) {
        case DeviceElement::enable:
            device.served = xml::text_is(node, on_text);
            break;
        case DeviceElement::dimming_mode:
            device.start_break = xml::text_is(node, start_break_text);
            break;
        case DeviceElement::min_max_value:
            device.min_max_value = xml::text_is(node, on_text);
            break;
        case DeviceElement::recall_level:
            if (xml::text_is(node, recall_min_max_text))
                device.recall = RecallLevel::min_max;
            else if (xml::text_is(node, recall_old_value_text))
                device.recall = RecallLevel::old_value;
            break;
        }
    }
    return reading;
}

Result<std::optional<Reading>> load(const std::filesystem::path& path) {
    Result<std::optional<xml::Document>> doc = xml::Document::load_if_present(path);
    if (!doc) return doc.failure();
    if (!*doc) return std::optional<Reading>();
    return std::optional<Reading>(read((*doc)->root()));
}

} // namespace corvane::core::device_file
