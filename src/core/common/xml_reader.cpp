#include "core/common/xml_reader.h"

#include "core/common/file_io.h"

#include <memory>

namespace corvane::core::xml {

namespace {

// Line and column (both from 1) of a byte offset into the original text.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::ptrdiff_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    const auto end =
        std::min<std::size_t>(offset < 0 ? 0 : static_cast<std::size_t>(offset), text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column; // UTF-8 continuation bytes do not start a new column
        }
    }
    return {line, column};
}

} // namespace

std::optional<Document> Document::load(const std::filesystem::path& path, std::string& error) {
    // read_file refuses pipes, devices and oversized files before anything is parsed.
    std::string text;
    if (!read_file(path, text, error)) return std::nullopt;
    return parse(std::move(text), path.filename().string(), error);
}

std::optional<Document> Document::parse(std::string text, std::string_view name,
                                        std::string& error) {
    Document document;
    // pugixml parses its own copy, so the text stays intact for the line and column of an error.
    const pugi::xml_parse_result result =
        document.doc_->load_buffer(text.data(), text.size(), parse_options, pugi::encoding_auto);
    if (result) {
        if (document.root()) return document;
        error = std::string(name) + ": the document has no root element";
        return std::nullopt;
    }
    const auto [line, column] = line_column(text, result.offset);
    error = std::string(name) + ": line " + std::to_string(line) + ", column " +
            std::to_string(column) + ": " + result.description();
    return std::nullopt;
}

pugi::xml_node Document::root() const {
    for (pugi::xml_node node : doc_->children()) {
        if (node.type() == pugi::node_element) return node;
    }
    return {};
}

pugi::xml_node Document::root_named(const char* name) const {
    return doc_->child(name);
}

// pugixml's own lookups compare names without measuring them first, which matters when a
// compile looks up a dozen attributes on each of hundreds of rows.
pugi::xml_node child(pugi::xml_node parent, const char* name) {
    return parent.child(name);
}

std::string text(pugi::xml_node element) {
    std::string out;
    for (pugi::xml_node node : element.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            out += node.value();
    }
    return out;
}

std::optional<std::string> child_text(pugi::xml_node parent, const char* name) {
    const pugi::xml_node node = parent.child(name);
    if (!node) return std::nullopt;
    return text(node);
}

std::optional<std::string_view> attribute(pugi::xml_node element, const char* name) {
    const pugi::xml_attribute attr = element.attribute(name);
    if (!attr) return std::nullopt;
    return std::string_view(attr.value());
}

} // namespace corvane::core::xml
