#pragma once

#include "core/image/inspect_tree.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace corvane::cli {

// Writes an object's members as an indented listing, one scalar per line: "key: value", texts
// quoted with escapes, integers in their format followed by their names in parentheses, and
// array items as "- " entries.
void write_text(std::ostream& out, const core::InspectNode& object, int indent);

// A scalar as the listing shows it: texts quoted with escapes, integers in their format with
// their names in parentheses.
std::string scalar_text(const core::InspectNode& node);

// The same content as JSON, members in order. A named code becomes {"value", "name"} (name
// null when the code has none) and a flag word {"value", "flags"}.
nlohmann::ordered_json to_json(const core::InspectNode& node);

} // namespace corvane::cli
