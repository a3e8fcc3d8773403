#pragma once

#include "core/common/result.h"
#include "core/common/text_util.h"
#include "core/files/table_rows.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace corvane::core::xml {
class Document;
}

// DALI2_Access.xml, the DALI-2 rules and functions: its names and its one reading, which the
// DALI window and the project check take. The compiler walks the rows its own, quicker way,
// with these names, the same root and the same Enable reading, and is tested against this
// reading.
namespace corvane::core::dali2_file {

inline constexpr const char* file_name = "DALI2_Access.xml";
// The root the file is written with and found by. Unlike the other project files, whose first
// element is their root whatever its name, a document whose root element has another name is
// not this file: every reader refuses it.
inline constexpr const char* root_name = "DALI2_Access";
inline constexpr const char* functions_section = "DALI2_Functions_Rules";
inline constexpr const char* rules_section = "DALI2_SetAccess_Rules";

// The attributes of a rule row, in the order the window writes them. Event is read by the
// compiler but written by the window only when a file brought one.
enum RuleAttribute : std::size_t {
    Enable,
    DeviceSensor,
    Type,
    ChannelNumber,
    Instance,
    Command,
    TimeSend,
    TimeOut,
    Function,
    Position,
    NumBytes,
    Mnemonic,
    Event,
    rule_attribute_count
};
inline constexpr std::array<std::string_view, rule_attribute_count> rule_attributes = {
    "Enable",  "DeviceSensor", "Type",     "ChannelNumber", "Instance", "Command", "TimeSend",
    "TimeOut", "Function",     "Position", "NumBytes",      "Mnemonic", "Event"};

// The attributes of a function row, in the order they are written.
namespace fun {
enum FunctionAttribute : std::size_t {
    Function,
    Condition,
    Value,
    Channel,
    Val,
    Next_Function,
    Mnemonic,
    count
};
} // namespace fun
inline constexpr std::array<std::string_view, fun::count> function_attributes = {
    "Function", "Condition", "Value", "Channel", "Val", "Next_Function", "Mnemonic"};

// A rule reaches the converter only when its Enable is exactly "Y".
inline bool rule_enabled(const char* enable) {
    return enable != nullptr && yes_exact(enable);
}
inline bool rule_enabled(const std::optional<std::string>& enable) {
    return enable && yes_exact(*enable);
}

// A row's attributes by their index above.
template <std::size_t N> using Row = files::TableRow<N>;
using RuleRow = Row<rule_attribute_count>;
using FunctionRow = Row<fun::count>;

// Every row of both sections, in file order.
struct Reading {
    std::vector<FunctionRow> functions;
    std::vector<RuleRow> rules;
};

// The file's root: the document's element named DALI2_Access. A failure, in the compiler's
// words, naming the root element the document has instead.
Result<pugi::xml_node> find_root(const xml::Document& document);

// Reads the root's two sections; a failure, in the compiler's words, when the element is not
// named DALI2_Access or a section is missing.
Result<Reading> read(pugi::xml_node root);

// Loads the file: std::nullopt when it is absent, a failure when it is there but cannot be read
// or parsed, has another root or lacks a section (the reason names the file). A root of another
// name is also given in foreign_root, when asked for, and left empty for every other outcome.
Result<std::optional<Reading>> load(const std::filesystem::path& path,
                                    std::string* foreign_root = nullptr);

} // namespace corvane::core::dali2_file
