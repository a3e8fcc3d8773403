/*
 * Fills, clears and compares a fixed-size table whose cells lie row by row in one vector, with row
 * 0 and column 0 kept apart from the data.
 */
#include "core/common/grid.h"

#include <algorithm>

namespace corvane::core {

// Sizes below 1 become 1, so Grid(0, 5) has its header row and no data rows. The vectors are sized
// from the clamped rows_ and cols_, which must stay declared before them.
Grid::Grid(int rows, int cols)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)),
      columns_(static_cast<std::size_t>(cols_)) {}

std::vector<int> Grid::visible_columns() const {
    std::vector<int> shown;
    shown.reserve(columns_.size());
    for (int c = 0; c < cols_; ++c) {
        if (!column(c).hidden) shown.push_back(c);
    }
    return shown;
}

void Grid::clear_data() {
    for (int r = 1; r < rows_; ++r) {
        for (int c = 1; c < cols_; ++c) {
            GridCell& x = cell(r, c);
            // has_check is kept, so a check box stays one, unticked.
            x.text.clear();
            x.checked = false;
            x.read_only = false;
        }
    }
}

void Grid::number_rows() {
    for (int r = 1; r < rows_; ++r)
        set_text(r, 0, std::to_string(r));
}

bool Grid::same_data(const Grid& other) const {
    if (rows_ != other.rows_ || cols_ != other.cols_) return false;
    for (int r = 1; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c) {
            const GridCell& a = cell(r, c);
            const GridCell& b = other.cell(r, c);
            if (a.text != b.text || a.has_check != b.has_check || a.checked != b.checked)
                return false;
        }
    }
    return true;
}

} // namespace corvane::core
