#pragma once

#include "core/common/grid.h"
#include "core/common/result.h"
#include "core/common/text_table.h"
#include "core/files/device_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Columns of the device table. Column 0 holds the row numbers and is not shown; the device's
// name is an ordinary, read-only column. DimmingMode, not shown either, carries a device's
// "Start Break" from the file back into it.
namespace dev_col {
enum : int { N, Name, Enable, MinMaxValue, RecallLevel, DimmingMode, count };
} // namespace dev_col

// The three Recall Level choices as the file writes them, "None" first.
const std::vector<std::string>& recall_level_items();

// "Recall Min-Max Level for Switch" or "Recall Old Value Level for Switch" when the text is
// exactly one of them; "None" for anything else.
std::string Check_ReCall_Level(std::string_view text);

// The device selection of the DALI access dialog: the 64 DALI short addresses, whether the
// converter serves each one, and its two options, kept in DALI_Access.xml.
class DaliDevices {
public:
    static constexpr int device_count = device_file::device_count;
    static constexpr const char* file_name = device_file::file_name;
    // The value of Min-Max Value for a device the file does not describe; its Recall Level is
    // the first choice, "None".
    static constexpr const char* start_min_max = "N";
    // The shown "None" of Recall Level, in the language of the table; the file keeps "None".
    static constexpr int text_no_recall = 4990;

    DaliDevices();

    Grid& grid() { return grid_; }
    const Grid& grid() const { return grid_; }

    // The texts of a language: the name column, texts 4510 to 4573 ("DALI ID Device 0" and
    // on), and the "None" that Recall Level shows (text 4990); the cells that show it follow.
    void set_names(const TextTable& texts);
    // The Recall Level choices as shown, in the order of recall_level_items().
    const std::vector<std::string>& recall_choices() const { return choices_; }

    // Every device not served, with the start values of its options.
    void reset();
    // Resets the table, then fills it from the file, read as the compiler reads it (see
    // device_file): a device is ticked when the converter serves it. A missing file leaves the
    // start values; a file that cannot be read or parsed leaves them too and returns the reason.
    Result<> load(const std::filesystem::path& file);
    // Resets the table, then fills it from a reading of the file.
    void load(const device_file::Reading& reading);

    // Sets one column of all 64 rows: Select All and Clear All (Enable), the column menus.
    void set_all(int col, const std::string& value);

    // The file's content: the root, the version comment and 192 elements, three per device, and
    // a fourth for a device that carries its "Start Break".
    std::string file_xml() const;

private:
    // The file's value of a shown Recall Level.
    const std::string& recall_value(const std::string& shown) const;

    Grid grid_;
    std::vector<std::string> choices_ = recall_level_items();
};

} // namespace corvane::core
