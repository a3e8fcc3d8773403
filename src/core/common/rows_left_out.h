#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

class TextTable;

// A table's list is the run of rows from row 1 down to its first empty row, and only the list
// is saved. What a save would leave out: the empty row that ends the list, and the rows below it
// that still hold something the installer typed.
struct RowsLeftOut {
    int empty_row = 0;
    std::vector<int> rows;
    bool operator==(const RowsLeftOut&) const = default;
};

// list_count rows form the list; rows run from 1 to last_row. std::nullopt when no row below the
// list holds anything, so the save loses nothing.
std::optional<RowsLeftOut> rows_left_out(int list_count, int last_row,
                                         const std::function<bool(int row)>& holds_something);

// Row numbers as short runs: "4, 7-9, 12".
std::string row_runs(const std::vector<int>& rows);

// The question OK asks before leaving rows out, in the words of text 5004, for the table with
// this caption.
std::string rows_left_out_question(const TextTable& texts, const std::string& table_caption,
                                   const RowsLeftOut& left_out);

} // namespace corvane::core
