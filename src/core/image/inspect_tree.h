#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::core {

// A decoded bank file as an ordered tree, so that one decoder feeds both the text listing and
// the JSON output of the inspect command without core knowing either format.
class InspectNode {
public:
    enum class Kind { null, boolean, integer, real, text, object, array };
    // How an integer reads best: device addresses and bit sets in hex, counts in decimal.
    enum class Format { decimal, hex32, hex16, hex8 };
    // A code carries the name of its value (none when the table has no entry for it); a flag
    // word carries one name per set bit.
    enum class Naming { none, code, flags };
    using Member = std::pair<std::string, InspectNode>;

    InspectNode() = default; // null

    static InspectNode boolean(bool value);
    static InspectNode integer(std::int64_t value, Format format = Format::decimal);
    static InspectNode code(std::int64_t value, std::optional<std::string> name,
                            Format format = Format::decimal);
    static InspectNode flags(std::int64_t value, std::vector<std::string> names, Format format);
    static InspectNode real(double value);
    static InspectNode text(std::string value);
    static InspectNode object();
    static InspectNode array();

    Kind kind() const { return kind_; }

    // Scalar accessors; each throws std::logic_error when the node is of another kind.
    bool as_bool() const;
    std::int64_t as_integer() const;
    double as_real() const;
    const std::string& as_text() const;
    Format format() const { return format_; }
    Naming naming() const { return naming_; }
    // The code's name (at most one) or the names of the set flags.
    const std::vector<std::string>& names() const { return names_; }

    // Appends a member to an object and returns it, so nested objects can be filled in place.
    InspectNode& add(std::string key, InspectNode value);
    // Appends an item to an array and returns it.
    InspectNode& push(InspectNode value);

    const std::vector<Member>& members() const { return members_; }
    const std::vector<InspectNode>& items() const { return items_; }
    // The member with this key, or nullptr.
    const InspectNode* find(std::string_view key) const;
    // The member with this key or the item at this index; throws std::out_of_range.
    const InspectNode& at(std::string_view key) const;
    const InspectNode& at(std::size_t index) const;

private:
    void expect(Kind kind) const;

    Kind kind_ = Kind::null;
    bool bool_ = false;
    std::int64_t integer_ = 0;
    Format format_ = Format::decimal;
    Naming naming_ = Naming::none;
    std::vector<std::string> names_;
    double real_ = 0.0;
    std::string text_;
    std::vector<Member> members_;
    std::vector<InspectNode> items_;
};

// An integer as the format shows it: "0x00080000" for hex32, "0x2711" for hex16, "0x08" for
// hex8, plain decimal otherwise. Negative values are always decimal.
std::string format_integer(std::int64_t value, InspectNode::Format format);

} // namespace corvane::core
