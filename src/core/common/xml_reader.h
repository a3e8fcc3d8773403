#pragma once

#include "core/common/result.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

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
    // Parses text held in memory; name stands for the file in messages.
    static Result<Document> parse(std::string text, std::string_view name);

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    // The document's first element, whatever its name: a declaration or comments before it
    // are tolerated. Null when the document has none.
    pugi::xml_node root() const;
    // The first element child of the document with this name.
    pugi::xml_node root_named(const char* name) const;

private:
    Document() = default;
    // Whether the parse succeeded and the result is well-formed XML; sets error otherwise.
    // original() gives the text as it was before the parse, for a line and column.
    template <typename Original>
    bool check(const pugi::xml_parse_result& result, bool check_values, std::string_view name,
               const Original& original, std::string& error) const;

    std::unique_ptr<pugi::xml_document> doc_ = std::make_unique<pugi::xml_document>();
    // The buffer a loaded file was parsed in: the values point into it, so it stays in place
    // when the document moves.
    std::unique_ptr<char[]> text_;
};

// A file that may be absent: no file is not an error, and leaves both members empty.
struct OptionalDocument {
    std::optional<Document> doc;
    std::optional<std::string> error; // set when the file exists but cannot be read or parsed
};

// Loads the file when it exists; see OptionalDocument.
OptionalDocument load_if_present(const std::filesystem::path& path);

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

// The attributes a reader wants from one table row, found in one walk over the row's
// attributes: each attribute's name is matched against the wanted names once, so an attribute
// the row does not have costs nothing extra. Values are kept by the index of their name (at
// most max_fields names) and point into the document. Attribute names are unique in a
// well-formed row; if a broken file repeats one, the first counts.
class RowAttributes {
public:
    static constexpr std::size_t max_fields = 16;

    RowAttributes(pugi::xml_node row, std::span<const std::string_view> names) {
        const std::size_t n = std::min(names.size(), max_fields);
        // Each search starts after the name found last, so a row written in the order of names
        // finds each attribute at the first try.
        std::size_t next = 0;
        for (pugi::xml_attribute a = row.first_attribute(); !a.empty(); a = a.next_attribute()) {
            const char* const name = a.name();
            for (std::size_t tried = 0, i = next; tried < n; ++tried, i = i + 1 == n ? 0 : i + 1) {
                if (values_[i] == nullptr && same_name(name, names[i])) {
                    values_[i] = a.value();
                    next = i + 1 == n ? 0 : i + 1;
                    break;
                }
            }
        }
    }
    // The value of the attribute names[index]; std::nullopt when absent ("" when empty).
    std::optional<std::string_view> operator[](std::size_t index) const {
        if (index >= max_fields || values_[index] == nullptr) return std::nullopt;
        return std::string_view(values_[index]);
    }

private:
    static bool same_name(const char* name, std::string_view wanted) {
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (name[i] != wanted[i]) return false; // also stops at the end of a shorter name
        return name[wanted.size()] == '\0';
    }

    std::array<const char*, max_fields> values_{};
};

} // namespace corvane::core::xml
