#pragma once

#include "core/common/grid.h"
#include "core/common/prompter.h"
#include "core/common/text_table.h"

#include <string>
#include <vector>

namespace corvane::core {

// The last copied row, shared by every grid of every window for the whole run, so a row copied
// in one window can be pasted in another.
struct RowClipboard {
    std::vector<std::string> texts; // Row_Clipboard: the data cells, column 1 first
    std::vector<bool> checks; // Row_Clipboard_Checks: per data column, the cell was a check box
};

// The grid operations behind the Delete, Insert, Copy and Paste row buttons. Rows are data rows
// (1 to row_count() - 1); the header row is never passed. Every data column takes part, hidden
// ones included. A paste asks through the prompter and returns true when the row was replaced.

// Plain grids: every data cell is a text.
void Delete_Row(int row, Grid& grid);
void Insert_Row(int row, Grid& grid, bool put_y_in_column_1);
void Copy_Row(const Grid& grid, int row, RowClipboard& clipboard);
bool Paste_Row(Grid& grid, int row, bool row_copied, const RowClipboard& clipboard,
               Prompter& prompter, const TextTable& texts);

// Check-box grids: a cell is a text or a check box, and has a read-only flag.
void Delete_Row_Check(int row, Grid& grid, bool check_column_1);
void Insert_Row_Check(int row, Grid& grid, bool check_column_1);
void Copy_Row_Check(const Grid& grid, int row, RowClipboard& clipboard);
bool Paste_Row_Check(Grid& grid, int row, bool row_copied, const RowClipboard& clipboard,
                     Prompter& prompter, const TextTable& texts);

// The current cell of a grid, in shown columns: col counts the columns on screen from 0, the
// row-number column being 0.
struct GridPosition {
    int row = 1;
    int col = 1;
    bool operator==(const GridPosition&) const = default;
};

// Enter-key navigation, when the option enable_jump_field_tables is on: Enter moves one cell to
// the right, from the last shown column to column 1 of the next row, and from the last row back
// to row 1. Returns true when the key is consumed, which it always is when the option is on and
// the key is Enter, even on a header cell.
bool Grid_Enter_Jump(const Grid& grid, GridPosition& current, bool key_is_enter,
                     bool enable_jump_field_tables);

// A double-click on a cell: true when the view is to fit that column to its widest cell, which
// is when the option Double_Click_Auto_Size is on and the cell is a header cell (row 0).
bool Grid_Header_Auto_Size(bool Double_Click_Auto_Size, int row);

} // namespace corvane::core
