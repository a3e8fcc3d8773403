#pragma once

#include "core/common/grid.h"
#include "core/common/prompter.h"
#include "core/common/result.h"
#include "core/common/row_operations.h"
#include "core/common/rows_left_out.h"
#include "core/common/text_table.h"
#include "core/dali/function_references.h"
#include "core/files/dali2_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Columns of the Set Access table, in the order of the attributes of a rule row. Event, not
// shown, carries a rule's event from the file back into it.
namespace rule_col {
enum : int {
    N,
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
    count
};
} // namespace rule_col

// Columns of the Functions table, in the order of the attributes of a function row.
namespace fun_col {
enum : int { N, Function, Condition, Value, Channel, Brightness, Next_Function, Mnemonic, count };
} // namespace fun_col

// The two DALI-2 tables of the DALI access dialog.
enum class Dali2Table { rules, functions };

// Where the checks of OK first failed: the table, its row and column, the text number of the
// message, and the second number it names (F, or the largest Position), 0 when it names none.
struct Dali2CheckFailure {
    Dali2Table table;
    int row;
    int column;
    int message;
    int number;
};

// The choices of the DALI-2 drop-downs.
namespace dali2_items {
const std::vector<std::string>& device_sensor(); // DevSen: "Device", "Sensor"
const std::vector<std::string>& device_types();  // DevType, 10 entries
const std::vector<std::string>& sensor_types();  // SenType, 7 entries
const std::vector<std::string>& num_bytes();     // NumBytes: "1", "2"
const std::vector<std::string>& functions();     // 11 function names
const std::vector<std::string>& conditions();    // 9 condition names
const std::vector<std::string>& value_events();  // the 17 input events, in list order
const std::vector<std::string>& channels();      // 64 channels, 16 groups, broadcast
} // namespace dali2_items

// The DALI-2 part of the DALI access dialog: 256 input rules (Set Access) and 250 chained
// functions, kept in DALI2_Access.xml. A table's list is the run of rows from row 1 down to
// the first row whose key cell (Dev/Sen, Function) is blank; rows below it are neither checked
// nor written.
class Dali2Tables {
public:
    static constexpr int rule_rows = 256;
    static constexpr int function_rows = 250;
    static constexpr const char* file_name = dali2_file::file_name;

    Dali2Tables();

    Grid& rules() { return rules_; }
    const Grid& rules() const { return rules_; }
    Grid& functions() { return functions_; }
    const Grid& functions() const { return functions_; }
    Grid& grid(Dali2Table table) { return table == Dali2Table::rules ? rules_ : functions_; }
    const Grid& grid(Dali2Table table) const {
        return table == Dali2Table::rules ? rules_ : functions_;
    }

    // Every rule ticked and empty, every function empty; both copy marks cleared.
    void clear();
    // Clears the tables, then fills them from the file's rows, read as the compiler reads them
    // (see dali2_file): a rule is ticked when it is enabled. Rows beyond a table are ignored.
    // A missing file leaves them empty. A file that cannot be read or parsed, whose root has
    // another name, or that lacks one of its two sections, leaves them empty too and returns
    // the reason. Rebuilds the function choices.
    Result<> load(const std::filesystem::path& file);
    // Clears the tables, then fills them from a reading of the file.
    void load(const dali2_file::Reading& reading);
    // The root element's name when the last load met a file under another root than
    // DALI2_Access: a file there whose rules and functions were not read, which OK replaces.
    const std::optional<std::string>& foreign_root() const { return foreign_root_; }

    // Rows in each table's list.
    int rule_count() const;
    int function_count() const; // F

    // Compile_Function: the Function choices of the rules, "0 - None" and then "n - " and the
    // Mnemonic of function row n, for all 250 rows. They go into the rules' Function column.
    void Compile_Function();
    // The texts of a language: the "None" of the first Function choice (text 4991), which the
    // rules that show it follow. The file keeps "0 - None".
    void set_texts(const TextTable& texts);
    static constexpr int text_no_function = 4991;
    const std::vector<std::string>& SelFunct() const;

    // The Type choices of a rule row, after its Dev/Sen cell: the device types, the sensor
    // types, or none.
    const std::vector<std::string>& type_items(int row) const;

    // A pick of an input event in a function's Value drop-down sets the Condition it needs;
    // true when the Condition was set. Any other text leaves it.
    bool SetConditionOnEvent(std::string_view value, int row);

    // The checks of OK, in order: success, or the first failure as the message to show. A
    // Value takes "," or "." as its decimal separator, whatever the user's settings.
    // (Controllo_dati: "data check", the name the checks of OK have always had.)
    Result<> Controllo_dati(const TextTable& texts) const;
    // The same checks, as the place of the first failure. After the checks above, a character
    // that XML cannot carry is refused in any cell of a row that is written, and last a
    // Brightness that does not fit its byte or is not a number.
    std::optional<Dali2CheckFailure> first_failure() const;

    // The file's content: the function list, then the rule list, ticked or not.
    std::string file_xml() const;

    // The row buttons, on one table. Delete asks first; paste asks when the row is in use.
    bool delete_row(Dali2Table table, int row, Prompter& prompter, const TextTable& texts);
    void insert_row(Dali2Table table, int row);
    void copy_row(Dali2Table table, int row, RowClipboard& clipboard);
    bool paste_row(Dali2Table table, int row, const RowClipboard& clipboard, Prompter& prompter,
                   const TextTable& texts);

    // What OK would leave out of a table's list: std::nullopt when no row below the list holds
    // anything. A rule's tick alone is not something typed.
    std::optional<RowsLeftOut> rows_left_out(Dali2Table table) const;

    // The references to functions that the last row operation on the Functions table
    // renumbered or emptied; none after an operation on the rules.
    const ReferenceChanges& reference_changes() const { return reference_changes_; }

    // Whether the clipboard was filled from each table since the dialog was shown.
    bool Do_Copy = false;     // Set Access
    bool Do_Copy_Fun = false; // Functions

private:
    // The first Function choice as the file writes it.
    static constexpr std::string_view no_function_value = "0 - None";

    // The parts of first_failure, in its order.
    std::optional<Dali2CheckFailure> first_function_failure() const;
    std::optional<Dali2CheckFailure> first_rule_failure() const;
    std::optional<Dali2CheckFailure> first_unwritable_cell() const;
    // Makes the references follow the functions after a row operation on the Functions table.
    void follow(const FunctionMoves& moves);

    Grid rules_;
    Grid functions_;
    std::optional<std::string> foreign_root_;
    // The first Function choice as shown.
    std::string no_function_ = std::string(no_function_value);
    // Per row: its reference was emptied because its function was deleted, so OK names it
    // until another one is chosen. Moves with its row.
    std::vector<bool> cleared_next_;
    std::vector<bool> cleared_rule_;
    ReferenceChanges reference_changes_;
};

// The file attribute of a column (1 and up) of a table.
const char* dali2_attribute(Dali2Table table, int column);

// A text with its "%d" placeholders replaced by the numbers, in order; placeholders beyond
// the numbers stay as they are.
std::string fill_numbers(std::string_view text, std::initializer_list<int> numbers);

} // namespace corvane::core
