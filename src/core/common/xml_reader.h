#pragma once

#include "core/common/result.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <pugixml.hpp>

namespace corvane::core {
struct FileBytes;
}

namespace corvane::core::xml {

// Parse options every reader of project files uses. Whitespace-only element text is kept,
// so a value made of blanks survives a save and a load.
inline constexpr unsigned int parse_options = pugi::parse_default | pugi::parse_ws_pcdata_single;

// A parsed XML file.
class Document {
public:
    // Reads and parses a file. A failure's reason names the file and, for a parse error, gives
    // the line and column and the parser's text.
    static Result<Document> load(const std::filesystem::path& path);
    // The same for a file that may be absent: std::nullopt when nothing is there (the rule of
    // presence.h), without a separate look before the read. Any other
    // failure to open it, a path that cannot be looked at included, is a failure. Every reader
    // of a project file takes it.
    static Result<std::optional<Document>> load_if_present(const std::filesystem::path& path);
    // Parses text held in memory; name stands for the file in messages.
    static Result<Document> parse(std::string text, std::string_view name);

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    // The document's first element, whatever its name: a declaration or comments before it
    // are tolerated. Null when the document has none.
    pugi::xml_node root() const;
    // The first element child of the document with this name.
    pugi::xml_node root_named(const char* name) const;
    // The loaded file's bytes as the parse left them in place (every value decoded and ended
    // by a zero, markup and comments around them), for a quick search of all values at once;
    // empty when the values lie elsewhere (a parsed text, a converted encoding).
    std::string_view parsed_in_place() const { return {text_.get(), in_place_size_}; }

private:
    Document() = default;
    // Parses the bytes read from path in place; they move into the document.
    static Result<Document> parse_read(const std::filesystem::path& path, FileBytes& bytes);
    // Whether the parse succeeded and the result is well-formed XML; sets error otherwise.
    // original() gives the text as it was before the parse, for a line and column.
    template <typename Original>
    bool check(const pugi::xml_parse_result& result, bool check_values, std::string_view name,
               const Original& original, std::string& error) const;

    std::unique_ptr<pugi::xml_document> doc_ = std::make_unique<pugi::xml_document>();
    // The buffer a loaded file was parsed in: the values point into it, so it stays in place
    // when the document moves.
    std::unique_ptr<char[]> text_;
    std::size_t in_place_size_ = 0;
};

// The first child element with this name (null node when there is none).
pugi::xml_node child(pugi::xml_node parent, const char* name);

// The text of an element, exactly as stored: its character-data children joined. Empty for an
// element without text.
std::string text(pugi::xml_node element);

// Whether the text of an element (as text() gives it) is exactly value, without building it.
bool text_is(pugi::xml_node element, std::string_view value);

// The text of the parent's first child element with this name; std::nullopt when there is none.
std::optional<std::string> child_text(pugi::xml_node parent, const char* name);

// An attribute's value; std::nullopt when the attribute is absent (present but empty gives "").
std::optional<std::string_view> attribute(pugi::xml_node element, const char* name);

// Calls f(row) for each child element of parent named "row", the rows of every table file, in
// order, until f returns false (an f returning void goes on to the end). The null node past the
// last child is the only one of type node_null, so the type tells the end too, and the name is
// compared in place without measuring it.
template <typename F> void for_each_row_element(pugi::xml_node parent, F&& f) {
    for (pugi::xml_node node = parent.first_child();; node = node.next_sibling()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_null) return;
        if (type != pugi::node_element) continue;
        const char* const name = node.name();
        if (name[0] != 'r' || name[1] != 'o' || name[2] != 'w' || name[3] != '\0') continue;
        if constexpr (std::is_void_v<decltype(f(node))>) {
            f(node);
        } else if (!f(node)) {
            return;
        }
    }
}

// Lookups of many attributes on one table row. Each search starts after the attribute found
// last, so a row read in the order it was written finds every attribute at once. Attribute
// names are unique in a well-formed row; if a broken file repeats one, either value may be read.
class Attributes {
public:
    explicit Attributes(pugi::xml_node element) : element_(element) {}
    // The attribute with this name; std::nullopt when absent ("" when present but empty).
    std::optional<std::string_view> get(const char* name) const {
        const pugi::xml_attribute attr = element_.attribute(name, hint_);
        if (!attr) return std::nullopt;
        return std::string_view(attr.value());
    }

private:
    pugi::xml_node element_;
    mutable pugi::xml_attribute hint_;
};

// The attribute names a reader wants from a table row, with each name's place found by its
// first character, so that a row's attribute is compared only with the names that start like
// it. Made once per kind of row (at most max_fields names; the rest are ignored).
class RowNames {
public:
    static constexpr std::size_t max_fields = 16;

    // Each name must be a C string as well (a view of a string literal is): a name is compared
    // up to its terminating zero.
    constexpr explicit RowNames(std::span<const std::string_view> names)
        : names_(names.first(std::min(names.size(), max_fields))) {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i].empty() || names_[i].data()[names_[i].size()] != '\0')
                throw std::invalid_argument("RowNames: each name is a non-empty C string");
            by_first_[static_cast<unsigned char>(names_[i][0])] |=
                static_cast<std::uint16_t>(1u << i);
        }
    }
    std::size_t size() const { return names_.size(); }
    std::string_view operator[](std::size_t index) const { return names_[index]; }
    const char* c_str(std::size_t index) const { return names_[index].data(); }
    // One bit per wanted name that starts with c.
    unsigned starting_with(char c) const { return by_first_[static_cast<unsigned char>(c)]; }

private:
    std::span<const std::string_view> names_;
    std::array<std::uint16_t, 256> by_first_{};
};

// The attributes a reader wants from one table row, found in one walk over the row's
// attributes: each attribute's name is matched only against the wanted names that start with
// its first character, so an attribute the row does not have costs nothing extra, and the walk
// ends once every wanted name is found. Values are kept by the index of their name and point
// into the document. Attribute names are unique in a well-formed row; if a broken file repeats
// one, the first counts.
class RowAttributes {
public:
    static constexpr std::size_t max_fields = RowNames::max_fields;

    RowAttributes(pugi::xml_node row, const RowNames& names) : size_(names.size()) {
        // Only the wanted names' places are cleared.
        std::fill_n(values_.begin(), size_, nullptr);
        const unsigned all = (1u << names.size()) - 1;
        unsigned found = 0;
        for (pugi::xml_attribute a = row.first_attribute();; a = a.next_attribute()) {
            // Only the null attribute past the last one, or one made with an empty name (which
            // the parser never gives), has an empty name: no call to tell them apart first.
            const char* const name = a.name();
            if (*name == '\0') {
                if (a.empty()) break;
                continue;
            }
            for (unsigned candidates = names.starting_with(*name) & ~found; candidates != 0;
                 candidates &= candidates - 1) {
                const auto i = static_cast<std::size_t>(std::countr_zero(candidates));
                if (same_name(name, names.c_str(i))) {
                    values_[i] = a.value();
                    found |= 1u << i;
                    break;
                }
            }
            if (found == all) break;
        }
    }
    RowAttributes(pugi::xml_node row, std::span<const std::string_view> names)
        : RowAttributes(row, RowNames(names)) {}

    // The value of the attribute names[index]; std::nullopt when absent ("" when empty).
    std::optional<std::string_view> operator[](std::size_t index) const {
        if (index >= size_ || values_[index] == nullptr) return std::nullopt;
        return std::string_view(values_[index]);
    }
    // The same as a C string, without measuring it; null when absent.
    const char* c_str(std::size_t index) const { return index < size_ ? values_[index] : nullptr; }

private:
    // The first characters are known to be equal. The wanted names are C strings (see
    // RowNames), so the library's comparison, many bytes at a time, does the rest.
    static bool same_name(const char* name, const char* wanted) {
        return std::strcmp(name + 1, wanted + 1) == 0;
    }

    std::size_t size_;
    std::array<const char*, max_fields> values_;
};

} // namespace corvane::core::xml
