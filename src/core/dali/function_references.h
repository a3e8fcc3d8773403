#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

class Grid;

// The DALI-2 functions are referred to by their row number: a function's Next Function cell
// ("3") and a rule's Function cell ("3 - On warm", the number before the first blank). When the
// Functions table's rows move, the references follow their function, so that no rule or chain
// silently runs another one.

// The row number a reference names, and where that number stands in the text; std::nullopt
// for an empty cell or one that names no number.
struct FunctionReference {
    int function;
    std::size_t at;     // first character of the number
    std::size_t length; // characters of the number
};
std::optional<FunctionReference> next_function_reference(std::string_view cell);
std::optional<FunctionReference> rule_function_reference(std::string_view cell);

// Where every function row went in one row operation: went[n] is the new row of the function
// that stood at row n, 0 when it is gone. Rows 1 to rows.
class FunctionMoves {
public:
    static FunctionMoves inserted(int row, int rows);
    static FunctionMoves deleted(int row, int rows);
    // A row overwritten by a paste: the function that stood there is gone, no other moves.
    static FunctionMoves overwritten(int row, int rows);

    int new_row(int old_row) const { return went_[static_cast<std::size_t>(old_row)]; }
    int rows() const { return static_cast<int>(went_.size()) - 1; }

private:
    explicit FunctionMoves(int rows);
    std::vector<int> went_;
};

// What following the moves changed.
struct ReferenceChanges {
    int renumbered = 0;
    int cleared = 0;
    bool operator==(const ReferenceChanges&) const = default;
};

// Renumbers every reference to a function that moved, keeping the rest of the cell's text, and
// empties every reference to a function that is gone. Each emptied cell's row is marked in
// cleared_rows (indexed by row) of its table. Rows 0, out-of-range numbers and texts that name
// no number are left as they are.
ReferenceChanges follow_function_moves(const FunctionMoves& moves, Grid& functions,
                                       int next_function_col, std::vector<bool>& cleared_next,
                                       Grid& rules, int rule_function_col,
                                       std::vector<bool>& cleared_rule);

} // namespace corvane::core
