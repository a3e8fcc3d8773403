#pragma once

#include <string>
#include <vector>

namespace corvane::core {

// How the user edits the cells of a column.
enum class CellEditor {
    text,          // free text
    list,          // drop-down list: one of the column's items
    editable_list, // drop-down that also takes free text
    check_text,    // check cell whose text is "Y" or "N"
    check_box,     // check box with a state (check-box grids)
};

// What a column is besides its cells: its editor, its items, whether it is shown.
struct GridColumn {
    CellEditor editor = CellEditor::text;
    bool hidden = false;            // a hidden column still holds data and moves with its row
    std::vector<std::string> items; // the choices of a list editor
};

// One cell: a text, or a check box with its state; and whether the user may change it.
struct GridCell {
    std::string text;
    bool has_check = false;
    bool checked = false;
    bool read_only = false;
};

// A table of fixed size. Row 0 is the header row and column 0 the row-number column; data
// rows run from 1 to row_count() - 1 and data columns from 1 to col_count() - 1, hidden
// columns included. Rows are never added or removed after construction.
class Grid {
public:
    Grid(int rows, int cols);

    int row_count() const { return rows_; }
    int col_count() const { return cols_; }

    GridCell& cell(int row, int col) { return cells_[index(row, col)]; }
    const GridCell& cell(int row, int col) const { return cells_[index(row, col)]; }
    const std::string& text(int row, int col) const { return cell(row, col).text; }
    void set_text(int row, int col, std::string text) { cell(row, col).text = std::move(text); }

    GridColumn& column(int col) { return columns_[static_cast<std::size_t>(col)]; }
    const GridColumn& column(int col) const { return columns_[static_cast<std::size_t>(col)]; }

    // The columns shown, column 0 first, in order.
    std::vector<int> visible_columns() const;
    int visible_col_count() const { return static_cast<int>(visible_columns().size()); }

    // Empties every data cell: texts, check states and read-only flags.
    void clear_data();
    // Writes 1, 2, ... into column 0 of the data rows.
    void number_rows();
    // True when both grids hold the same texts and check states in every data cell. The header
    // row and the read-only flags are not data.
    bool same_data(const Grid& other) const;

private:
    std::size_t index(int row, int col) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col);
    }

    int rows_;
    int cols_;
    std::vector<GridCell> cells_;
    std::vector<GridColumn> columns_;
};

} // namespace corvane::core
