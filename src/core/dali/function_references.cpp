#include "core/dali/function_references.h"

#include "core/common/grid.h"
#include "core/common/number_parser.h"
#include "core/common/text_util.h"

namespace corvane::core {

namespace {

// The number a span of a cell names, with its place in the cell.
std::optional<FunctionReference> reference_in(std::string_view cell, std::string_view part) {
    const std::string_view number = trim(part);
    if (number.empty()) return std::nullopt;
    const auto value = parse_int(number);
    if (!value) return std::nullopt;
    const auto at = static_cast<std::size_t>(number.data() - cell.data());
    return FunctionReference{*value, at, number.size()};
}

std::string with_number(std::string_view cell, const FunctionReference& ref, int function) {
    std::string text(cell.substr(0, ref.at));
    text += std::to_string(function);
    text += cell.substr(ref.at + ref.length);
    return text;
}

// Follows the moves in one column of a grid; true changes are counted.
void follow(const FunctionMoves& moves, Grid& grid, int col, std::vector<bool>& cleared,
            std::optional<FunctionReference> (*read)(std::string_view), ReferenceChanges& changes) {
    for (int row = 1; row < grid.row_count(); ++row) {
        std::string& text = grid.cell(row, col).text;
        const auto ref = read(text);
        if (!ref || ref->function < 1 || ref->function > moves.rows()) continue;
        const int to = moves.new_row(ref->function);
        if (to == ref->function) continue;
        if (to == 0) {
            text.clear();
            if (static_cast<std::size_t>(row) < cleared.size())
                cleared[static_cast<std::size_t>(row)] = true;
            ++changes.cleared;
        } else {
            text = with_number(text, *ref, to);
            ++changes.renumbered;
        }
    }
}

} // namespace

std::optional<FunctionReference> next_function_reference(std::string_view cell) {
    // The whole cell is the number, as the check reads it.
    const auto value = parse_int(cell);
    if (!value) return std::nullopt;
    return FunctionReference{*value, 0, cell.size()};
}

std::optional<FunctionReference> rule_function_reference(std::string_view cell) {
    // The number is the text before the first blank, as the check and the compiler read it.
    return reference_in(cell, cell.substr(0, cell.find(' ')));
}

FunctionMoves::FunctionMoves(int rows) : went_(static_cast<std::size_t>(rows) + 1) {
    for (int n = 0; n <= rows; ++n)
        went_[static_cast<std::size_t>(n)] = n;
}

FunctionMoves FunctionMoves::inserted(int row, int rows) {
    FunctionMoves m(rows);
    // The rows from the inserted one down move one row down; the last one falls off.
    for (int n = row; n <= rows; ++n)
        m.went_[static_cast<std::size_t>(n)] = n < rows ? n + 1 : 0;
    return m;
}

FunctionMoves FunctionMoves::deleted(int row, int rows) {
    FunctionMoves m(rows);
    m.went_[static_cast<std::size_t>(row)] = 0;
    for (int n = row + 1; n <= rows; ++n)
        m.went_[static_cast<std::size_t>(n)] = n - 1;
    return m;
}

FunctionMoves FunctionMoves::overwritten(int row, int rows) {
    FunctionMoves m(rows);
    m.went_[static_cast<std::size_t>(row)] = 0;
    return m;
}

ReferenceChanges follow_function_moves(const FunctionMoves& moves, Grid& functions,
                                       int next_function_col, std::vector<bool>& cleared_next,
                                       Grid& rules, int rule_function_col,
                                       std::vector<bool>& cleared_rule) {
    ReferenceChanges changes;
    follow(moves, functions, next_function_col, cleared_next, next_function_reference, changes);
    follow(moves, rules, rule_function_col, cleared_rule, rule_function_reference, changes);
    return changes;
}

} // namespace corvane::core
