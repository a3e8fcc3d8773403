#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace corvane::core {

// The children of a settings root by name, found in one walk, for reading many settings from
// one root without a search from its start each time. The first child of each name counts, as
// with pugi::xml_node::child.
class SettingElements {
public:
    explicit SettingElements(pugi::xml_node root);
    // The text of the first child with this name (as xml::text gives it); std::nullopt when
    // there is none.
    std::optional<std::string> text(std::string_view name) const;

private:
    pugi::xml_node find(std::string_view name) const;

    // A free slot has no node. The node is kept as pugixml's own handle, so that the table
    // starts as plain zeros.
    struct Slot {
        std::string_view name;
        pugi::xml_node_struct* node = nullptr;
    };
    // An open-addressing table, at most three quarters full; a root with more children than
    // that is searched child by child.
    static constexpr std::size_t slot_count = 256;
    static constexpr std::size_t max_children = slot_count / 4 * 3;
    pugi::xml_node root_;
    bool indexed_ = true;
    std::array<Slot, slot_count> slots_{};
};

} // namespace corvane::core
