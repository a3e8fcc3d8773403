/*
 * Indexes the children of a settings root by name in one walk and answers lookups from that table.
 * The constructor and find must hash and probe alike, or stored names are missed. Slots hold views
 * of the names and raw node handles, so the document has to outlive this object.
 */
#include "core/image/setting_elements.h"

#include "core/common/xml_reader.h"

namespace corvane::core {

namespace {

// FNV-1a over the bytes of a name.
std::uint32_t name_hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

SettingElements::SettingElements(pugi::xml_node root) : root_(root) {
    std::size_t count = 0;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        const std::string_view name = node.name();
        if (name.empty()) continue;
        // Repeated names count too. The 193rd named child turns the index off; up to 192, free
        // slots remain and each probe ends.
        if (++count > max_children) {
            indexed_ = false;
            return;
        }
        for (std::size_t at = name_hash(name) % slot_count;; at = (at + 1) % slot_count) {
            Slot& slot = slots_[at];
            if (slot.node == nullptr) {
                slot = {name, node.internal_object()};
                break;
            }
            if (slot.name == name) break; // an earlier child of this name counts
        }
    }
}

pugi::xml_node SettingElements::find(std::string_view name) const {
    if (!indexed_) return root_.child(std::string(name).c_str());
    for (std::size_t at = name_hash(name) % slot_count;; at = (at + 1) % slot_count) {
        const Slot& slot = slots_[at];
        // Nothing is removed, so a free slot proves the name absent.
        if (slot.node == nullptr) return {};
        if (slot.name == name) return pugi::xml_node(slot.node);
    }
}

std::optional<std::string> SettingElements::text(std::string_view name) const {
    const pugi::xml_node node = find(name);
    if (!node) return std::nullopt;
    return xml::text(node);
}

} // namespace corvane::core
