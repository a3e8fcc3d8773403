/*
 * Edits the rows of a grid in place: delete and insert shift rows by one, while copy and paste go
 * through a RowClipboard. The grid keeps its size, so a delete leaves an empty last row and an
 * insert drops the old last row. The row edits leave column 0 alone, so data column c sits at
 * index c - 1 of the clipboard. Both pastes check for a refusal, then ask before overwriting, and
 * write only after that.
 */
#include "core/common/row_operations.h"

#include "core/common/text_util.h"

#include <algorithm>

namespace corvane::core {

namespace {

constexpr int text_row_in_use = 1100;
constexpr int text_wrong_copy = 1101;
constexpr int text_nothing_copied = 1102;

// The refusals shared by both pastes; true when the paste may go on.
bool paste_allowed(const Grid& grid, bool row_copied, const RowClipboard& clipboard,
                   Prompter& prompter, const TextTable& texts) {
    // Comes before the size test, so that an empty clipboard is reported as nothing copied and not
    // as a copy that does not fit.
    if (!row_copied) {
        prompter.error(texts[text_nothing_copied]);
        return false;
    }
    // The clipboard has no entry for column 0: 4 texts fit only a grid of 5 columns. The pastes
    // index the texts by c - 1 with no check of their own and rely on this one.
    if (clipboard.texts.size() + 1 != static_cast<std::size_t>(grid.col_count())) {
        prompter.error(texts[text_wrong_copy]);
        return false;
    }
    return true;
}

// A cell of a check-box grid moves as the operations move it: a check box passes its state,
// any other cell its text; the read-only flag goes with it.
void move_check_cell(const GridCell& from, GridCell& to) {
    // The source cell decides what is passed. has_check itself does not move: being a check box
    // belongs to the place in the grid, not to the row.
    if (from.has_check)
        to.checked = from.checked;
    else
        to.text = from.text;
    to.read_only = from.read_only;
}

// The fresh row of a check-box grid: empty texts, boxes unchecked but the one of column 1.
void reset_check_row(Grid& grid, int row, bool check_column_1, bool read_only) {
    for (int c = 1; c < grid.col_count(); ++c) {
        GridCell& cell = grid.cell(row, c);
        if (cell.has_check)
            cell.checked = c == 1 && check_column_1;
        else
            cell.text.clear();
        cell.read_only = read_only;
    }
}

} // namespace

void Delete_Row(int row, Grid& grid) {
    const int last = grid.row_count() - 1;
    // Top down, so that each row is read before it is overwritten. Deleting row 2 of rows 1 to 4
    // moves 3 to 2 and 4 to 3, then empties row 4. For the last row only the emptying happens.
    for (int r = row; r < last; ++r) {
        for (int c = 1; c < grid.col_count(); ++c)
            grid.cell(r, c).text = std::move(grid.cell(r + 1, c).text);
    }
    for (int c = 1; c < grid.col_count(); ++c)
        grid.cell(last, c).text.clear();
}

void Insert_Row(int row, Grid& grid, bool put_y_in_column_1) {
    // Bottom up, for the same reason: inserting at row 2 of rows 1 to 4 moves 3 to 4 and 2 to 3.
    // The old row 4 is lost.
    for (int r = grid.row_count() - 2; r >= row; --r) {
        for (int c = 1; c < grid.col_count(); ++c)
            grid.cell(r + 1, c).text = std::move(grid.cell(r, c).text);
    }
    // The clear is needed even after the shift, since a moved-from string may still hold text.
    for (int c = 1; c < grid.col_count(); ++c)
        grid.cell(row, c).text.clear();
    if (put_y_in_column_1 && grid.col_count() > 1) grid.set_text(row, 1, "Y");
}

void Copy_Row(const Grid& grid, int row, RowClipboard& clipboard) {
    clipboard.texts.clear();
    for (int c = 1; c < grid.col_count(); ++c)
        clipboard.texts.push_back(grid.text(row, c));
}

bool Paste_Row(Grid& grid, int row, bool row_copied, const RowClipboard& clipboard,
               Prompter& prompter, const TextTable& texts) {
    if (!paste_allowed(grid, row_copied, clipboard, prompter, texts)) return false;
    bool in_use = false;
    for (int c = 1; c < grid.col_count() && !in_use; ++c) {
        // Columns edited as check_text do not count as use, and neither do blanks, so a row
        // holding only these is replaced without a question.
        in_use =
            grid.column(c).editor != CellEditor::check_text && !trim(grid.text(row, c)).empty();
    }
    if (in_use && !prompter.ask(texts[text_row_in_use])) return false;
    for (int c = 1; c < grid.col_count(); ++c)
        grid.set_text(row, c, clipboard.texts[static_cast<std::size_t>(c - 1)]);
    return true;
}

void Delete_Row_Check(int row, Grid& grid, bool check_column_1) {
    const int last = grid.row_count() - 1;
    for (int r = row; r < last; ++r) {
        for (int c = 1; c < grid.col_count(); ++c)
            move_check_cell(grid.cell(r + 1, c), grid.cell(r, c));
    }
    // The row freed at the bottom becomes read-only, whereas Insert_Row_Check opens its fresh row
    // for editing.
    reset_check_row(grid, last, check_column_1, true);
}

void Insert_Row_Check(int row, Grid& grid, bool check_column_1) {
    for (int r = grid.row_count() - 2; r >= row; --r) {
        for (int c = 1; c < grid.col_count(); ++c)
            move_check_cell(grid.cell(r, c), grid.cell(r + 1, c));
    }
    reset_check_row(grid, row, check_column_1, false);
}

void Copy_Row_Check(const Grid& grid, int row, RowClipboard& clipboard) {
    clipboard.texts.clear();
    // The max keeps a grid without columns from turning -1 into a huge size.
    clipboard.checks.assign(static_cast<std::size_t>(std::max(grid.col_count() - 1, 0)), false);
    for (int c = 1; c < grid.col_count(); ++c) {
        const GridCell& cell = grid.cell(row, c);
        clipboard.checks[static_cast<std::size_t>(c - 1)] = cell.has_check;
        // A box is stored as "Y" or "N", so that texts has one entry per data column, as the size
        // test of the pastes expects.
        clipboard.texts.push_back(cell.has_check ? (cell.checked ? "Y" : "N") : cell.text);
    }
}

bool Paste_Row_Check(Grid& grid, int row, bool row_copied, const RowClipboard& clipboard,
                     Prompter& prompter, const TextTable& texts) {
    if (!paste_allowed(grid, row_copied, clipboard, prompter, texts)) return false;
    bool in_use = false;
    for (int c = 1; c < grid.col_count() && !in_use; ++c) {
        const GridCell& cell = grid.cell(row, c);
        // Unlike in Paste_Row the text is not trimmed: a single blank is enough to bring up the
        // question. Boxes never do, whatever their state.
        in_use = !cell.has_check && !cell.text.empty();
    }
    if (in_use && !prompter.ask(texts[text_row_in_use])) return false;
    // Only states and texts are written; the read-only flags of the target row stay as they are.
    for (int c = 1; c < grid.col_count(); ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        GridCell& cell = grid.cell(row, c);
        // The flags are those of the last copy from a check-box grid; before any such copy
        // there are none and every entry is a text.
        if (i < clipboard.checks.size() && clipboard.checks[i])
            cell.checked = yes_exact(clipboard.texts[i]);
        else
            cell.text = clipboard.texts[i];
    }
    return true;
}

bool Grid_Enter_Jump(const Grid& grid, GridPosition& current, bool key_is_enter,
                     bool enable_jump_field_tables) {
    if (!enable_jump_field_tables || !key_is_enter) return false;
    if (current.row > 0 && current.col > 0) {
        // With 4 shown columns and 3 data rows, Enter goes from row 2, column 3 to row 3, column
        // 1, and from row 3, column 3 to row 1, column 1.
        if (current.col < grid.visible_col_count() - 1) {
            ++current.col;
        } else {
            current.col = 1;
            current.row = current.row < grid.row_count() - 1 ? current.row + 1 : 1;
        }
    }
    return true;
}

bool Grid_Header_Auto_Size(bool Double_Click_Auto_Size, int row) {
    return Double_Click_Auto_Size && row == 0;
}

} // namespace corvane::core
