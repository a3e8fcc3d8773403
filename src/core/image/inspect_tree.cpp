/*
 * Builds and reads a tree of tagged values: a static factory sets the kind and the matching value
 * field, and the typed accessors refuse a node of another kind through expect(). Objects and
 * arrays grow by add() and push(), which keep insertion order and return the stored child so that
 * it can be filled in place. find() and at() look children up again, and format_integer() turns a
 * number and its format into text.
 */
#include "core/image/inspect_tree.h"

#include <cstdio>
#include <stdexcept>

namespace corvane::core {

InspectNode InspectNode::boolean(bool value) {
    InspectNode node;
    node.kind_ = Kind::boolean;
    node.bool_ = value;
    return node;
}

InspectNode InspectNode::integer(std::int64_t value, Format format) {
    InspectNode node;
    node.kind_ = Kind::integer;
    node.integer_ = value;
    node.format_ = format;
    return node;
}

// The node stays of kind integer, so as_integer() works on it; the naming alone sets it apart.
// Without a name, names_ stays empty and the bare number is what a reader gets.
InspectNode InspectNode::code(std::int64_t value, std::optional<std::string> name, Format format) {
    InspectNode node = integer(value, format);
    node.naming_ = Naming::code;
    if (name) node.names_.push_back(std::move(*name));
    return node;
}

InspectNode InspectNode::flags(std::int64_t value, std::vector<std::string> names, Format format) {
    InspectNode node = integer(value, format);
    node.naming_ = Naming::flags;
    node.names_ = std::move(names);
    return node;
}

InspectNode InspectNode::real(double value) {
    InspectNode node;
    node.kind_ = Kind::real;
    node.real_ = value;
    return node;
}

InspectNode InspectNode::text(std::string value) {
    InspectNode node;
    node.kind_ = Kind::text;
    node.text_ = std::move(value);
    return node;
}

InspectNode InspectNode::object() {
    InspectNode node;
    node.kind_ = Kind::object;
    return node;
}

InspectNode InspectNode::array() {
    InspectNode node;
    node.kind_ = Kind::array;
    return node;
}

// Kinds are not converted: as_real() on an integer node throws.
void InspectNode::expect(Kind kind) const {
    if (kind_ != kind) throw std::logic_error("inspect node: not of the requested kind");
}

bool InspectNode::as_bool() const {
    expect(Kind::boolean);
    return bool_;
}

std::int64_t InspectNode::as_integer() const {
    expect(Kind::integer);
    return integer_;
}

double InspectNode::as_real() const {
    expect(Kind::real);
    return real_;
}

const std::string& InspectNode::as_text() const {
    expect(Kind::text);
    return text_;
}

// Keys are not checked for duplicates; with two alike, find() returns the first. The returned
// reference lasts until the next add() on this same node, which may move the members in memory.
InspectNode& InspectNode::add(std::string key, InspectNode value) {
    expect(Kind::object);
    members_.emplace_back(std::move(key), std::move(value));
    return members_.back().second;
}

InspectNode& InspectNode::push(InspectNode value) {
    expect(Kind::array);
    items_.push_back(std::move(value));
    return items_.back();
}

// A node that is not an object has no members, so this returns nullptr for it instead of throwing.
const InspectNode* InspectNode::find(std::string_view key) const {
    for (const Member& member : members_) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

const InspectNode& InspectNode::at(std::string_view key) const {
    if (const InspectNode* node = find(key)) return *node;
    throw std::out_of_range("inspect node: no member " + std::string(key));
}

// Looks at array items only; an object has none, so any index throws for it.
const InspectNode& InspectNode::at(std::size_t index) const {
    if (index >= items_.size()) {
        throw std::out_of_range("inspect node: no item " + std::to_string(index));
    }
    return items_[index];
}

std::string format_integer(std::int64_t value, InspectNode::Format format) {
    int digits = 0;
    switch (format) {
    case InspectNode::Format::hex32:
        digits = 8;
        break;
    case InspectNode::Format::hex16:
        digits = 4;
        break;
    case InspectNode::Format::hex8:
        digits = 2;
        break;
    case InspectNode::Format::decimal:
        break;
    }
    // Zero digits stands for decimal. Negatives go the same way, since the unsigned cast below
    // would show them as 16 hex digits. The digit count is a minimum, not a limit: 8 as hex8 gives
    // "0x08", but 511 gives "0x1FF".
    if (digits == 0 || value < 0) return std::to_string(value);
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace corvane::core
