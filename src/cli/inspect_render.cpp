/*
 * Turns a decoded tree of InspectNode into an indented text listing or into JSON. For text,
 * write_text hands each member to write_member, which prints scalars and arrays of scalars on the
 * key's line and goes down a level for the rest, through write_text for objects and
 * write_array_items for arrays. scalar_text gives the form of a single value, and the diff command
 * uses it as well. to_json walks the same tree by itself and returns plain values, without the
 * text form's number formats and quoting.
 */
#include "cli/inspect_render.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace corvane::cli {

using core::InspectNode;
using Kind = InspectNode::Kind;

namespace {

bool is_scalar(const InspectNode& node) {
    return node.kind() != Kind::object && node.kind() != Kind::array;
}

// Keeps a text on one line and its end visible. Bytes from 0x80 up pass through unchanged, so
// UTF-8 letters stay readable.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there, count as below 0x20 and be escaped. The byte 0x1B, a real control character,
            // comes out as \x1B.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// to_chars without a precision writes the shortest digits that read back as the same double, so
// 0.1 gives "0.1". It ignores the locale and adds no terminating zero, hence the string is built
// from the end pointer.
std::string real_text(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string scalar_text_of(const InspectNode& node) {
    switch (node.kind()) {
    case Kind::null:
        return "null";
    case Kind::boolean:
        return node.as_bool() ? "true" : "false";
    case Kind::real:
        return real_text(node.as_real());
    case Kind::text:
        return quoted(node.as_text());
    // Integers leave the switch for the code below it, which adds their names.
    case Kind::integer:
        break;
    // Containers have no scalar form and give an empty string; the listing tests the kind before
    // it asks.
    case Kind::object:
    case Kind::array:
        return {};
    }
    std::string text = core::format_integer(node.as_integer(), node.format());
    const auto& names = node.names();
    switch (node.naming()) {
    case InspectNode::Naming::none:
        break;
    case InspectNode::Naming::code:
        // A code shows its first name, or "unknown" when it has none.
        text += " (" + (names.empty() ? "unknown" : names[0]) + ")";
        break;
    case InspectNode::Naming::flags: {
        std::string list;
        // Two names a and b end up as " (a, b)"; a word without names shows " (none)".
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        text += " (" + (list.empty() ? std::string("none") : list) + ")";
        break;
    }
    }
    return text;
}

std::string inline_array(const InspectNode& array) {
    std::string text = "[";
    for (const InspectNode& item : array.items()) {
        // A size above 1 means that something follows the opening bracket, so the first item gets
        // no comma. An empty array comes out as "[]".
        text += (text.size() > 1 ? ", " : "") + scalar_text(item);
    }
    return text + "]";
}

// Also true for an empty array, which is why an empty nested array is printed inline.
bool all_scalars(const InspectNode& array) {
    return std::all_of(array.items().begin(), array.items().end(), is_scalar);
}

} // namespace

std::string scalar_text(const InspectNode& node) {
    return scalar_text_of(node);
}

namespace {

// Declared ahead because write_member and write_array_items call each other for nested values.
void write_array_items(std::ostream& out, const InspectNode& array, int indent);

// One member; lead is what goes before the key on its line ("    " or "  - ").
void write_member(std::ostream& out, const std::string& lead, const std::string& key,
                  const InspectNode& value, int indent) {
    out << lead << key << ':';
    if (is_scalar(value)) {
        out << ' ' << scalar_text(value) << '\n';
    } else if (value.kind() == Kind::object) {
        // Without this case an empty object would leave a bare "key:" with nothing below it.
        if (value.members().empty()) {
            out << " {}\n";
        } else {
            out << '\n';
            write_text(out, value, indent + 2);
        }
    } else if (value.items().empty() || all_scalars(value)) {
        out << ' ' << inline_array(value) << '\n';
    } else {
        out << '\n';
        write_array_items(out, value, indent + 2);
    }
}

// Items of an array that holds objects: the first member shares the "- " line.
void write_array_items(std::ostream& out, const InspectNode& array, int indent) {
    // With indent 2 the dash is "  - " and pad below is four spaces, so the keys of one item line
    // up. Their members are written with indent 4, which puts nested objects at 6.
    const std::string dash = std::string(static_cast<std::size_t>(indent), ' ') + "- ";
    for (const InspectNode& item : array.items()) {
        if (item.kind() == Kind::object && !item.members().empty()) {
            const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
            bool first = true;
            for (const auto& [key, value] : item.members()) {
                write_member(out, first ? dash : pad, key, value, indent + 2);
                first = false;
            }
        } else if (item.kind() == Kind::array && !all_scalars(item)) {
            // A nested array that needs several lines gets a line with the dash alone, without its
            // trailing space, and its items follow one level deeper.
            out << dash.substr(0, dash.size() - 1) << '\n';
            write_array_items(out, item, indent + 2);
        } else {
            out << dash
                << (item.kind() == Kind::array    ? inline_array(item)
                    : item.kind() == Kind::object ? std::string("{}")
                                                  : scalar_text(item))
                << '\n';
        }
    }
}

} // namespace

void write_text(std::ostream& out, const InspectNode& object, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    for (const auto& [key, value] : object.members())
        write_member(out, pad, key, value, indent);
}

// Recursive over objects and arrays; integers leave the switch and are wrapped according to their
// naming.
nlohmann::ordered_json to_json(const InspectNode& node) {
    using json = nlohmann::ordered_json;
    switch (node.kind()) {
    case Kind::null:
        return nullptr;
    case Kind::boolean:
        return node.as_bool();
    case Kind::real:
        return node.as_real();
    case Kind::text:
        return node.as_text();
    case Kind::object: {
        // Made an object explicitly: a member-less node must give {}, while a default json value
        // is null. The same holds for the array below.
        json object = json::object();
        for (const auto& [key, value] : node.members())
            object[key] = to_json(value);
        return object;
    }
    case Kind::array: {
        json array = json::array();
        for (const InspectNode& item : node.items())
            array.push_back(to_json(item));
        return array;
    }
    case Kind::integer:
        break;
    }
    // The bare number: the node's format affects the text listing alone.
    json value = node.as_integer();
    switch (node.naming()) {
    case InspectNode::Naming::none:
        return value;
    case InspectNode::Naming::code: {
        json code = {{"value", value}, {"name", nullptr}};
        if (!node.names().empty()) code["name"] = node.names()[0];
        return code;
    }
    case InspectNode::Naming::flags:
        return {{"value", value}, {"flags", node.names()}};
    }
    return value;
}

} // namespace corvane::cli
