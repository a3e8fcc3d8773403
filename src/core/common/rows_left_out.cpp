#include "core/common/rows_left_out.h"

#include "core/common/result.h"
#include "core/common/text_table.h"

namespace corvane::core {

namespace {

constexpr int text_rows_left_out = 5004;

} // namespace

std::optional<RowsLeftOut> rows_left_out(int list_count, int last_row,
                                         const std::function<bool(int row)>& holds_something) {
    RowsLeftOut out;
    out.empty_row = list_count + 1;
    // With list_count 3, row 4 is the empty one and the search starts at row 5; when last_row is 4
    // or less nothing is searched.
    for (int row = out.empty_row + 1; row <= last_row; ++row)
        if (holds_something(row)) out.rows.push_back(row);
    if (out.rows.empty()) return std::nullopt;
    return out;
}

std::string row_runs(const std::vector<int>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        // Extends the run while the numbers rise by one, so the rows must come in ascending order:
        // 7, 8, 9 becomes "7-9".
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(rows[i]);
        if (j > i) text += "-" + std::to_string(rows[j]);
        i = j + 1;
    }
    return text;
}

std::string rows_left_out_question(const TextTable& texts, const std::string& table_caption,
                                   const RowsLeftOut& left_out) {
    return fill_marks(texts[text_rows_left_out],
                      {table_caption, std::to_string(left_out.empty_row), row_runs(left_out.rows)});
}

} // namespace corvane::core
