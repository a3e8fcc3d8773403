#pragma once

#include "core/common/xml_reader.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace corvane::core::files {

// A table row's attributes by the index of their name in the file's list; std::nullopt for an
// absent one. A name repeated in a broken row counts the first time.
template <std::size_t N> struct TableRow {
    std::array<std::optional<std::string>, N> values;
    const std::optional<std::string>& operator[](std::size_t index) const { return values[index]; }
    // The value, "" when absent.
    std::string_view text(std::size_t index) const {
        return values[index] ? std::string_view(*values[index]) : std::string_view();
    }
};

// Appends every "row" child of section, in file order, with the attributes names lists.
template <std::size_t N>
void read_table_rows(pugi::xml_node section, const xml::RowNames& names,
                     std::vector<TableRow<N>>& rows) {
    xml::for_each_row_element(section, [&](pugi::xml_node node) {
        const xml::RowAttributes attributes(node, names);
        TableRow<N>& row = rows.emplace_back();
        for (std::size_t i = 0; i < N; ++i) {
            if (const auto value = attributes[i]) row.values[i].emplace(*value);
        }
    });
}

} // namespace corvane::core::files
