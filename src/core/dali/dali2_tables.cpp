#include "core/dali/dali2_tables.h"

#include "core/common/number_parser.h"
#include "core/common/product.h"
#include "core/common/text_util.h"
#include "core/common/value_readers.h"
#include "core/common/xml_writer.h"
#include "core/fleet/placeholder.h"
#include "core/image/dali_codes.h"
#include "core/image/number_fields.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvane::core {

namespace {

using dali2_file::functions_section;
using dali2_file::rules_section;

// Numbers of texts in the text table. first_failure() reports one of them, and Controllo_dati()
// looks it up and fills in its "%d" places.
constexpr int text_type_device = 4929;
constexpr int text_type_sensor = 4930;
constexpr int text_channel = 4931;
constexpr int text_instance = 4932;
constexpr int text_time_send = 4933;
constexpr int text_timeout = 4934;
constexpr int text_position = 4935;
constexpr int text_command = 4936;
constexpr int text_condition_empty = 4950;
constexpr int text_value_number = 4951;
constexpr int text_next_function = 4952;
constexpr int text_rule_function = 4953;
constexpr int text_delete_row = 4954;
constexpr int text_button_condition = 4964;
constexpr int text_nand_condition = 4965;
constexpr int text_and_condition = 4966;
constexpr int text_next_function_gone = 5005;
constexpr int text_rule_function_gone = 5006;
// These two are used as a pair, before and after the column's name, and not through
// fill_numbers().
constexpr int text_control_char = 1040;
constexpr int text_control_char_row = 1041;

// Both limits are inclusive: a time of 100000000 passes and 100000001 fails. The position limit is
// also handed to its message.
constexpr int max_time_ms = 100000000;
constexpr int max_position = 1440;

// The attribute of each table's column: column c holds the attribute c - 1 of the file.
static_assert(rule_col::count - 1 == dali2_file::rule_attribute_count);
static_assert(fun_col::count - 1 == dali2_file::fun::count);
static_assert(fun_col::Brightness - 1 == dali2_file::fun::Val);

const char* rule_attribute(int col) {
    return dali2_file::rule_attributes[static_cast<std::size_t>(col - 1)].data();
}
const char* function_attribute(int col) {
    return dali2_file::function_attributes[static_cast<std::size_t>(col - 1)].data();
}

// The input events by the condition a Value holding them needs.
constexpr std::array<std::string_view, 9> button_events = {
    "Button Released",   "Button Pressed",  "Short Press", "Double Press", "Long Press Start",
    "Long Press Repeat", "Long Press Stop", "Button Free", "Button Stuck"};
constexpr std::array<std::string_view, 5> and_events = {"Movement", "Still Vacant", "Occupied",
                                                        "Still Occupied", "Movement Sensor"};
// Each name in value_events() stands in exactly one of the three event arrays. A name offered
// there but absent here would be treated as a plain value, and the checks would then ask for a
// number.
constexpr std::array<std::string_view, 3> nand_events = {"No Movement", "Vacant",
                                                         "Presence Sensor"};
// SetConditionOnEvent() writes these texts into the Condition cell and first_failure() compares
// the cell with them exactly, so they must stay the same as the choices the column offers.
constexpr std::string_view condition_equal = "When Equal to Value";
constexpr std::string_view condition_and = "AND Logic with Value";
constexpr std::string_view condition_nand = "NAND Logic with Value";

// Matches exactly, including case: "short press" is not an event.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool is_event(std::string_view value) {
    return among(button_events, value) || among(and_events, value) || among(nand_events, value);
}

std::vector<std::string> names_of(std::span<const dali_codes::Entry> table) {
    std::vector<std::string> names;
    for (const dali_codes::Entry& entry : table)
        names.emplace_back(entry.text);
    return names;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && to_upper_ascii(a) == to_upper_ascii(b);
}

bool type_among(const std::vector<std::string>& types, std::string_view type) {
    return fleet::holds_placeholder(type) ||
           std::any_of(types.begin(), types.end(),
                       [type](const std::string& t) { return equal_ignoring_case(t, type); });
}

// A strict integer within the inclusive bounds, or a template's placeholder, which the project
// made from it replaces.
bool in_range(std::string_view text, int low, int high) {
    if (fleet::holds_placeholder(text)) return true;
    const auto value = parse_int(text);
    return value && *value >= low && *value <= high;
}

// The run of rows from row 1 whose key cell is not blank.
int list_extent(const Grid& grid, int key_col) {
    // Stops at the first gap: with keys in rows 1, 2 and 4 the result is 2, and row 4 is not part
    // of the list. Row 0 holds the headers, hence the n + 1 against row_count().
    int n = 0;
    while (n + 1 < grid.row_count() && !trim(grid.text(n + 1, key_col)).empty())
        ++n;
    return n;
}

// The per-row marks move as the row operations move their rows.
void insert_mark(std::vector<bool>& marks, int row) {
    // Runs from the end upwards so that each mark is copied before it is overwritten. Inserting at
    // row 2 turns the marks a, b, c of rows 1 to 3 into a, false, b; the last one drops out.
    for (std::size_t r = marks.size() - 1; r > static_cast<std::size_t>(row); --r)
        marks[r] = marks[r - 1];
    marks[static_cast<std::size_t>(row)] = false;
}
// Runs downwards from the removed row, pulling each later mark up by one; the last row becomes
// free and so has no mark.
void delete_mark(std::vector<bool>& marks, int row) {
    for (std::size_t r = static_cast<std::size_t>(row); r + 1 < marks.size(); ++r)
        marks[r] = marks[r + 1];
    marks.back() = false;
}

// Something typed in a row: a text that is not blank. Check boxes do not count.
bool row_holds_text(const Grid& grid, int row) {
    for (int c = 1; c < grid.col_count(); ++c) {
        const GridCell& cell = grid.cell(row, c);
        if (!cell.has_check && !trim(cell.text).empty()) return true;
    }
    return false;
}

Dali2CheckFailure function_failure(int row, int column, int text, int number = 0) {
    return Dali2CheckFailure{Dali2Table::functions, row, column, text, number};
}

Dali2CheckFailure rule_failure(int row, int column, int text, int number = 0) {
    return Dali2CheckFailure{Dali2Table::rules, row, column, text, number};
}

} // namespace

namespace dali2_items {

// The words are also compared literally in type_items() and first_failure(), so a change here has
// to be made there too.
const std::vector<std::string>& device_sensor() {
    static const std::vector<std::string> items = {"Device", "Sensor"};
    return items;
}
const std::vector<std::string>& device_types() {
    // Taken from the code table instead of being typed again, so the choices and the check of a
    // rule's Type share one source.
    static const std::vector<std::string> items = names_of(dali_codes::device_types());
    return items;
}
const std::vector<std::string>& sensor_types() {
    static const std::vector<std::string> items = names_of(dali_codes::sensor_types());
    return items;
}
const std::vector<std::string>& num_bytes() {
    static const std::vector<std::string> items = {"1", "2"};
    return items;
}
const std::vector<std::string>& functions() {
    static const std::vector<std::string> items = names_of(dali_codes::functions());
    return items;
}
const std::vector<std::string>& conditions() {
    static const std::vector<std::string> items = names_of(dali_codes::conditions());
    return items;
}
const std::vector<std::string>& value_events() {
    static const std::vector<std::string> items = {
        "Button Released",   "Button Pressed",  "Short Press",  "Double Press", "Long Press Start",
        "Long Press Repeat", "Long Press Stop", "Button Free",  "Button Stuck", "No Movement",
        "Movement",          "Vacant",          "Still Vacant", "Occupied",     "Still Occupied",
        "Presence Sensor",   "Movement Sensor"};
    return items;
}
const std::vector<std::string>& channels() {
    // Channels 0 to 63, groups 1 to 16 and the broadcast make the 81 entries reserved. Channels
    // count from 0 but groups from 1.
    static const std::vector<std::string> items = [] {
        std::vector<std::string> list;
        list.reserve(81);
        for (int i = 0; i <= 63; ++i)
            list.push_back("DALI Channel " + std::to_string(i));
        for (int i = 1; i <= 16; ++i)
            list.push_back("DALI Group " + std::to_string(i));
        list.push_back("DALI Broadcast");
        return list;
    }();
    return items;
}

} // namespace dali2_items

// Replaces each "%d" in turn: "Row %d, max %d" with 3 and 12 gives "Row 3, max 12". Surplus
// numbers are dropped and surplus marks stay as they are, so a caller may pass more numbers than a
// text uses.
std::string fill_numbers(std::string_view text, std::initializer_list<int> numbers) {
    std::string out;
    auto next = numbers.begin();
    std::size_t at = 0;
    while (next != numbers.end()) {
        const std::size_t mark = text.find("%d", at);
        if (mark == std::string_view::npos) break;
        out.append(text.substr(at, mark - at));
        out += std::to_string(*next++);
        // The search goes on behind the mark in the source text, so what was inserted is never
        // scanned again.
        at = mark + 2;
    }
    out.append(text.substr(at));
    return out;
}

Dali2Tables::Dali2Tables()
    : rules_(rule_rows + 1, rule_col::count), functions_(function_rows + 1, fun_col::count) {
    const auto set = [](Grid& grid, int col, CellEditor editor,
                        const std::vector<std::string>& items = {}) {
        grid.column(col).editor = editor;
        grid.column(col).items = items;
    };
    set(rules_, rule_col::Enable, CellEditor::check_box);
    set(rules_, rule_col::DeviceSensor, CellEditor::list, dali2_items::device_sensor());
    // The Type choices follow each row's Dev/Sen: type_items().
    set(rules_, rule_col::Type, CellEditor::list);
    set(rules_, rule_col::Function, CellEditor::list);
    set(rules_, rule_col::NumBytes, CellEditor::list, dali2_items::num_bytes());
    rules_.column(rule_col::Event).hidden = true;
    for (int row = 1; row <= rule_rows; ++row)
        rules_.cell(row, rule_col::Enable).has_check = true;

    set(functions_, fun_col::Function, CellEditor::list, dali2_items::functions());
    set(functions_, fun_col::Condition, CellEditor::list, dali2_items::conditions());
    set(functions_, fun_col::Value, CellEditor::editable_list, dali2_items::value_events());
    set(functions_, fun_col::Channel, CellEditor::list, dali2_items::channels());

    rules_.number_rows();
    functions_.number_rows();
    clear();
}

// Resets everything tied to the old contents along with the grids: a mark left behind would make
// first_failure() report a lost reference in a new table.
void Dali2Tables::clear() {
    cleared_next_.assign(function_rows + 1, false);
    cleared_rule_.assign(rule_rows + 1, false);
    reference_changes_ = {};
    rules_.clear_data();
    // Rules start ticked, in line with load(), where a row without an Enable attribute is ticked.
    // This follows clear_data() so that the ticks are what remains.
    for (int row = 1; row <= rule_rows; ++row)
        rules_.cell(row, rule_col::Enable).checked = true;
    functions_.clear_data();
    // The paste helpers receive these flags, so a row copied before the clearing no longer counts
    // as copied.
    Do_Copy = false;
    Do_Copy_Fun = false;
    Compile_Function();
}

Result<> Dali2Tables::load(const std::filesystem::path& file) {
    clear();
    std::string foreign_root;
    const Result<std::optional<dali2_file::Reading>> read = dali2_file::load(file, &foreign_root);
    foreign_root_.reset();
    if (!foreign_root.empty()) foreign_root_ = std::move(foreign_root);
    if (!read) return read.failure();
    if (*read) load(**read);
    return {};
}

void Dali2Tables::load(const dali2_file::Reading& reading) {
    clear();
    const auto rows = [](const auto& list, int limit) {
        return std::min(static_cast<int>(list.size()), limit);
    };
    for (int row = 1; row <= rows(reading.functions, function_rows); ++row) {
        const dali2_file::FunctionRow& values =
            reading.functions[static_cast<std::size_t>(row - 1)];
        for (int c = 1; c < fun_col::count; ++c)
            functions_.cell(row, c).text = values.text(static_cast<std::size_t>(c - 1));
    }
    for (int row = 1; row <= rows(reading.rules, rule_rows); ++row) {
        const dali2_file::RuleRow& values = reading.rules[static_cast<std::size_t>(row - 1)];
        rules_.cell(row, rule_col::Enable).checked =
            dali2_file::rule_enabled(values[dali2_file::Enable]);
        for (int c = rule_col::Enable + 1; c < rule_col::count; ++c)
            rules_.cell(row, c).text = values.text(static_cast<std::size_t>(c - 1));
        if (std::string& function = rules_.cell(row, rule_col::Function).text;
            function == no_function_value)
            function = no_function_;
    }
    Compile_Function();
}

// Counts ticked and unticked rules alike, up to the first row with a blank DeviceSensor cell. Rows
// after such a gap are neither checked nor written.
int Dali2Tables::rule_count() const {
    return list_extent(rules_, rule_col::DeviceSensor);
}

int Dali2Tables::function_count() const {
    return list_extent(functions_, fun_col::Function);
}

void Dali2Tables::Compile_Function() {
    std::vector<std::string>& items = rules_.column(rule_col::Function).items;
    items.resize(function_rows + 1);
    items[0] = no_function_;
    for (int n = 1; n <= function_rows; ++n) {
        std::string& item = items[static_cast<std::size_t>(n)];
        item = std::to_string(n);
        item += " - ";
        item += functions_.text(n, fun_col::Mnemonic);
    }
}

void Dali2Tables::set_texts(const TextTable& texts) {
    const std::string none = "0 - " + texts[text_no_function];
    for (int row = 1; row <= rule_rows; ++row)
        if (std::string& function = rules_.cell(row, rule_col::Function).text;
            function == no_function_)
            function = none;
    no_function_ = none;
    Compile_Function();
}

const std::vector<std::string>& Dali2Tables::SelFunct() const {
    return rules_.column(rule_col::Function).items;
}

// Any text other than exactly "Device" or "Sensor" gives no choices. The empty list is static
// because a reference is returned.
const std::vector<std::string>& Dali2Tables::type_items(int row) const {
    static const std::vector<std::string> none;
    const std::string& kind = rules_.text(row, rule_col::DeviceSensor);
    if (kind == "Device") return dali2_items::device_types();
    if (kind == "Sensor") return dali2_items::sensor_types();
    return none;
}

// Sets the condition that an event requires. For a value that is no event it returns false and
// leaves the row's condition as chosen.
bool Dali2Tables::SetConditionOnEvent(std::string_view value, int row) {
    std::string_view condition;
    if (among(button_events, value))
        condition = condition_equal;
    else if (among(and_events, value))
        condition = condition_and;
    else if (among(nand_events, value))
        condition = condition_nand;
    else
        return false;
    functions_.set_text(row, fun_col::Condition, std::string(condition));
    return true;
}

std::optional<Dali2CheckFailure> Dali2Tables::first_failure() const {
    if (auto failed = first_function_failure()) return failed;
    if (auto failed = first_rule_failure()) return failed;
    if (auto failed = first_unwritable_cell()) return failed;
    // A Brightness the converter would receive other than typed; empty is the compiler's 0.
    const NumberField& brightness = number_fields::function_Val;
    const int F = function_count();
    for (int row = 1; row <= F; ++row) {
        if (!arrives_as_typed(brightness, functions_.text(row, fun_col::Brightness)))
            return function_failure(row, fun_col::Brightness, brightness.window_text);
    }
    return std::nullopt;
}

// Each function's Condition against its Value, the Value itself, then the Next Functions.
std::optional<Dali2CheckFailure> Dali2Tables::first_function_failure() const {
    const int F = function_count();
    for (int row = 1; row <= F; ++row) {
        const std::string_view condition = trim(functions_.text(row, fun_col::Condition));
        const std::string& value_cell = functions_.text(row, fun_col::Value);
        const std::string_view value = trim(value_cell);
        if (condition.empty())
            return function_failure(row, fun_col::Condition, text_condition_empty);
        if (among(button_events, value) && condition != condition_equal)
            return function_failure(row, fun_col::Condition, text_button_condition);
        if (among(nand_events, value) && condition != condition_nand)
            return function_failure(row, fun_col::Condition, text_nand_condition);
        if (among(and_events, value) && condition != condition_and)
            return function_failure(row, fun_col::Condition, text_and_condition);
        if (!is_event(value) && !Text_To_Float(value_cell).ok &&
            !fleet::holds_placeholder(value_cell))
            return function_failure(row, fun_col::Value, text_value_number);
    }
    for (int row = 1; row <= F; ++row) {
        const std::string& next = functions_.text(row, fun_col::Next_Function);
        if (!next.empty() && !in_range(next, 0, F))
            return function_failure(row, fun_col::Next_Function, text_next_function, F);
    }
    for (int row = 1; row <= F; ++row) {
        if (cleared_next_[static_cast<std::size_t>(row)] &&
            functions_.text(row, fun_col::Next_Function).empty())
            return function_failure(row, fun_col::Next_Function, text_next_function_gone);
    }
    return std::nullopt;
}

// The ticked rules field by field, then the function of every rule that is written.
std::optional<Dali2CheckFailure> Dali2Tables::first_rule_failure() const {
    const int F = function_count();
    const int rules = rule_count();
    for (int row = 1; row <= rules; ++row) {
        if (!rules_.cell(row, rule_col::Enable).checked) continue;
        const auto cell = [&](int col) -> const std::string& { return rules_.text(row, col); };
        const std::string_view type = trim(cell(rule_col::Type));
        if (trim(cell(rule_col::DeviceSensor)) == "Device") {
            if (!type_among(dali2_items::device_types(), type))
                return rule_failure(row, rule_col::Type, text_type_device);
        } else if (!type_among(dali2_items::sensor_types(), type)) {
            return rule_failure(row, rule_col::Type, text_type_sensor);
        }
        if (!in_range(cell(rule_col::ChannelNumber), 0, 63))
            return rule_failure(row, rule_col::ChannelNumber, text_channel);
        if (!in_range(cell(rule_col::Instance), 0, 31))
            return rule_failure(row, rule_col::Instance, text_instance);
        if (!in_range(cell(rule_col::Command), 0, 255))
            return rule_failure(row, rule_col::Command, text_command);
        if (!in_range(cell(rule_col::TimeSend), 0, max_time_ms))
            return rule_failure(row, rule_col::TimeSend, text_time_send);
        if (!in_range(cell(rule_col::TimeOut), 0, max_time_ms))
            return rule_failure(row, rule_col::TimeOut, text_timeout);
        const std::string& function = cell(rule_col::Function);
        if (!function.empty() &&
            !in_range(trim(std::string_view(function).substr(0, function.find(' '))), 0, F))
            return rule_failure(row, rule_col::Function, text_rule_function, F);
        if (!in_range(cell(rule_col::Position), 0, max_position))
            return rule_failure(row, rule_col::Position, text_position, max_position);
    }
    // Rules that are written, ticked or not: one whose function was deleted would run nothing
    // once ticked again, and a negative function number reaches the converter as 4294967295.
    for (int row = 1; row <= rules; ++row) {
        const std::string& function = rules_.text(row, rule_col::Function);
        if (cleared_rule_[static_cast<std::size_t>(row)] && function.empty())
            return rule_failure(row, rule_col::Function, text_rule_function_gone);
        if (const auto ref = rule_function_reference(function); ref && ref->function < 0)
            return rule_failure(row, rule_col::Function, text_rule_function, F);
    }
    return std::nullopt;
}

// Every row that is written, ticked or not, must hold only what XML can carry.
std::optional<Dali2CheckFailure> Dali2Tables::first_unwritable_cell() const {
    const int F = function_count();
    const int rules = rule_count();
    for (int row = 1; row <= F; ++row) {
        for (int c = 1; c < fun_col::count; ++c) {
            if (xml::holds_forbidden_xml_char(functions_.text(row, c)))
                return function_failure(row, c, text_control_char);
        }
    }
    for (int row = 1; row <= rules; ++row) {
        for (int c = rule_col::DeviceSensor; c < rule_col::count; ++c) {
            if (xml::holds_forbidden_xml_char(rules_.text(row, c)))
                return rule_failure(row, c, text_control_char);
        }
    }
    return std::nullopt;
}

Result<> Dali2Tables::Controllo_dati(const TextTable& texts) const {
    const auto failure = first_failure();
    if (!failure) return {};
    if (failure->message == text_control_char) {
        const std::string& header = grid(failure->table).text(0, failure->column);
        return Failure::because(
            texts[text_control_char] +
            (header.empty() ? dali2_attribute(failure->table, failure->column) : header) +
            texts[text_control_char_row] + std::to_string(failure->row));
    }
    return Failure::because(fill_numbers(texts[failure->message], {failure->row, failure->number}));
}

const char* dali2_attribute(Dali2Table table, int column) {
    return table == Dali2Table::rules ? rule_attribute(column) : function_attribute(column);
}

std::string Dali2Tables::file_xml() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(dali2_file::root_name);
    xml::append_version_comment(doc, Software_Version);

    pugi::xml_node functions = root.append_child(functions_section);
    const int F = function_count();
    for (int row = 1; row <= F; ++row) {
        pugi::xml_node node = functions.append_child("row");
        for (int c = 1; c < fun_col::count; ++c)
            node.append_attribute(function_attribute(c)).set_value(functions_.text(row, c).c_str());
    }
    pugi::xml_node rules = root.append_child(rules_section);
    const int R = rule_count();
    for (int row = 1; row <= R; ++row) {
        pugi::xml_node node = rules.append_child("row");
        node.append_attribute(rule_attribute(rule_col::Enable))
            .set_value(rules_.cell(row, rule_col::Enable).checked ? "Y" : "N");
        for (int c = rule_col::Enable + 1; c < rule_col::count; ++c) {
            // An event is written only where a file brought one; the window sets none.
            if (c == rule_col::Event && rules_.text(row, c).empty()) continue;
            const std::string& text = rules_.text(row, c);
            const bool none = c == rule_col::Function && text == no_function_;
            node.append_attribute(rule_attribute(c))
                .set_value(none ? std::string(no_function_value).c_str() : text.c_str());
        }
    }
    return xml::document_text(doc);
}

// Asks first; a refusal changes nothing, not even the record of the last reference changes.
bool Dali2Tables::delete_row(Dali2Table table, int row, Prompter& prompter,
                             const TextTable& texts) {
    if (!prompter.ask(fill_numbers(texts[text_delete_row], {row}))) return false;
    // Emptied before every row operation, so that an operation on rules does not appear to have
    // changed the references of an earlier one.
    reference_changes_ = {};
    if (table == Dali2Table::rules) {
        Delete_Row_Check(row, rules_, true);
        delete_mark(cleared_rule_, row);
    } else {
        Delete_Row(row, functions_);
        delete_mark(cleared_next_, row);
        // Called once the row and its mark have moved, so that grid and marks agree on row
        // numbers. Deleting a rule needs no such step, as nothing refers to rules by number.
        follow(FunctionMoves::deleted(row, function_rows));
    }
    return true;
}

void Dali2Tables::insert_row(Dali2Table table, int row) {
    reference_changes_ = {};
    if (table == Dali2Table::rules) {
        Insert_Row_Check(row, rules_, true);
        insert_mark(cleared_rule_, row);
    } else {
        Insert_Row(row, functions_, false);
        insert_mark(cleared_next_, row);
        // Functions from this row on get a higher number, so references to them have to move
        // along. The marks shifted first for the same reason as in delete_row().
        follow(FunctionMoves::inserted(row, function_rows));
    }
}

// Each table has its own flag, so copying a rule does not make a paste into the functions count as
// prepared.
void Dali2Tables::copy_row(Dali2Table table, int row, RowClipboard& clipboard) {
    if (table == Dali2Table::rules) {
        Copy_Row_Check(rules_, row, clipboard);
        Do_Copy = true;
    } else {
        Copy_Row(functions_, row, clipboard);
        Do_Copy_Fun = true;
    }
}

// Returns false when the paste helper did not paste; the marks then stay as they were.
bool Dali2Tables::paste_row(Dali2Table table, int row, const RowClipboard& clipboard,
                            Prompter& prompter, const TextTable& texts) {
    reference_changes_ = {};
    if (table == Dali2Table::rules) {
        if (!Paste_Row_Check(rules_, row, Do_Copy, clipboard, prompter, texts)) return false;
        // The Function cell now comes from the copied row, so an earlier lost reference of this
        // row no longer applies.
        cleared_rule_[static_cast<std::size_t>(row)] = false;
        return true;
    }
    // Must be read before the paste overwrites the cell. Where the row held no function, no
    // function is lost and the references stay untouched.
    const bool held_function = !trim(functions_.text(row, fun_col::Function)).empty();
    if (!Paste_Row(functions_, row, Do_Copy_Fun, clipboard, prompter, texts)) return false;
    cleared_next_[static_cast<std::size_t>(row)] = false;
    if (held_function) {
        // The function that stood here is gone. The pasted row keeps its text as copied.
        std::string pasted_next =
            std::exchange(functions_.cell(row, fun_col::Next_Function).text, {});
        // The row's own reference is out of the cell during this call. A copied "5" pasted into
        // row 5 would otherwise be handled like a reference to the function that was just
        // replaced.
        follow(FunctionMoves::overwritten(row, function_rows));
        functions_.set_text(row, fun_col::Next_Function, std::move(pasted_next));
    }
    return true;
}

// Both kinds of reference are handled in one call, from function to function and from rule to
// function, and the result is kept for the caller to ask about.
void Dali2Tables::follow(const FunctionMoves& moves) {
    reference_changes_ =
        follow_function_moves(moves, functions_, fun_col::Next_Function, cleared_next_, rules_,
                              rule_col::Function, cleared_rule_);
}

// Tells of rows that hold text but lie beyond the counted run, and so would not be written. The
// last row is row_count() - 1 because of the header row. The core:: prefix is needed, as this
// member hides the free function of the same name.
std::optional<RowsLeftOut> Dali2Tables::rows_left_out(Dali2Table table) const {
    const Grid& g = grid(table);
    const int count = table == Dali2Table::rules ? rule_count() : function_count();
    return core::rows_left_out(count, g.row_count() - 1,
                               [&g](int row) { return row_holds_text(g, row); });
}

} // namespace corvane::core
