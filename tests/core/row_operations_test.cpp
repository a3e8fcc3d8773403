// The shared row operations of the tables, on plain and on check-box grids.

#include "core/common/row_operations.h"

#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane::core;
using corvane::test::ScriptedPrompter;

namespace {

// A plain grid of 4 data rows: column 1 text, column 2 a hidden text, column 3 a check cell.
// A full grid holds "r.c" in every data cell.
Grid plain_grid(bool full) {
    Grid g(5, 4);
    g.number_rows();
    g.column(2).hidden = true;
    g.column(3).editor = CellEditor::check_text;
    for (int r = 1; r < 5; ++r) {
        for (int c = 1; c < 4; ++c)
            if (full) g.set_text(r, c, std::to_string(r) + "." + std::to_string(c));
    }
    return g;
}

// Each data row as "c1|c2|c3".
std::vector<std::string> rows_of(const Grid& g) {
    std::vector<std::string> out;
    for (int r = 1; r < g.row_count(); ++r) {
        std::string row;
        for (int c = 1; c < g.col_count(); ++c)
            row += (c > 1 ? "|" : "") + g.text(r, c);
        out.push_back(row);
    }
    return out;
}

// A check-box grid of 3 data rows: column 1 a check box, column 2 a text. Row r holds the box
// checked for odd r and the text "t<r>"; rows 1 and 2 are editable, row 3 read-only.
Grid check_grid() {
    Grid g(4, 3);
    g.column(1).editor = CellEditor::check_box;
    for (int r = 1; r < 4; ++r) {
        g.cell(r, 1).has_check = true;
        g.cell(r, 1).checked = r % 2 == 1;
        g.set_text(r, 2, "t" + std::to_string(r));
        for (int c = 1; c < 3; ++c)
            g.cell(r, c).read_only = r == 3;
    }
    return g;
}

// Each data row as "<box>|<text>|<read-only flags>", the box as x or -.
std::vector<std::string> check_rows_of(const Grid& g) {
    std::vector<std::string> out;
    for (int r = 1; r < g.row_count(); ++r) {
        out.push_back(std::string(g.cell(r, 1).checked ? "x" : "-") + "|" + g.text(r, 2) + "|" +
                      (g.cell(r, 1).read_only ? "R" : "W") + (g.cell(r, 2).read_only ? "R" : "W"));
    }
    return out;
}

struct PasteFixture {
    TextTable texts;
    ScriptedPrompter prompter;
    RowClipboard clipboard;
    PasteFixture() { texts.Build_Text_Table(); }
    std::vector<ScriptedPrompter::Shown> shown(char kind, int text) const {
        return {{kind, texts[text]}};
    }
};

} // namespace

TEST(RowOperations, DeleteAndInsertMoveEveryDataColumn) {
    const struct {
        const char* name;
        void (*op)(Grid&);
        std::vector<std::string> rows;
    } cases[] = {
        {"delete row 1",
         [](Grid& g) { Delete_Row(1, g); },
         {"2.1|2.2|2.3", "3.1|3.2|3.3", "4.1|4.2|4.3", "||"}},
        {"delete the last row",
         [](Grid& g) { Delete_Row(4, g); },
         {"1.1|1.2|1.3", "2.1|2.2|2.3", "3.1|3.2|3.3", "||"}},
        {"insert at row 1",
         [](Grid& g) { Insert_Row(1, g, false); },
         {"||", "1.1|1.2|1.3", "2.1|2.2|2.3", "3.1|3.2|3.3"}},
        {"insert at the last row",
         [](Grid& g) { Insert_Row(4, g, false); },
         {"1.1|1.2|1.3", "2.1|2.2|2.3", "3.1|3.2|3.3", "||"}},
        {"insert with Y",
         [](Grid& g) { Insert_Row(2, g, true); },
         {"1.1|1.2|1.3", "Y||", "2.1|2.2|2.3", "3.1|3.2|3.3"}},
    };
    for (const auto& c : cases) {
        Grid g = plain_grid(true);
        c.op(g);
        EXPECT_EQ(rows_of(g), c.rows) << c.name;
        EXPECT_EQ(g.text(1, 0), "1") << "row numbers stay: " << c.name;
    }
}

TEST(RowOperations, CheckVariantsMoveStatesTextsAndReadOnlyFlags) {
    const struct {
        const char* name;
        void (*op)(Grid&);
        std::vector<std::string> rows;
    } cases[] = {
        // The new last row: box checked by the flag, empty text, every cell read-only.
        {"delete row 1, flag on",
         [](Grid& g) { Delete_Row_Check(1, g, true); },
         {"-|t2|WW", "x|t3|RR", "x||RR"}},
        {"delete the last row, flag off",
         [](Grid& g) { Delete_Row_Check(3, g, false); },
         {"x|t1|WW", "-|t2|WW", "-||RR"}},
        // The inserted row is editable, even where the row it replaces was read-only.
        {"insert at row 1, flag on",
         [](Grid& g) { Insert_Row_Check(1, g, true); },
         {"x||WW", "x|t1|WW", "-|t2|WW"}},
        {"insert at the last row, flag off",
         [](Grid& g) { Insert_Row_Check(3, g, false); },
         {"x|t1|WW", "-|t2|WW", "-||WW"}},
    };
    for (const auto& c : cases) {
        Grid g = check_grid();
        c.op(g);
        EXPECT_EQ(check_rows_of(g), c.rows) << c.name;
    }
}

TEST(RowOperations, PasteRefusesWithoutACopiedRowOrWithAnotherColumnCount) {
    PasteFixture f;
    Grid g = plain_grid(true);
    Copy_Row(g, 1, f.clipboard);
    EXPECT_FALSE(Paste_Row(g, 4, false, f.clipboard, f.prompter, f.texts));
    EXPECT_EQ(f.prompter.shown, f.shown('E', 1102));

    f.prompter.shown.clear();
    Grid wider(3, 5);
    Copy_Row(wider, 1, f.clipboard);
    EXPECT_FALSE(Paste_Row(g, 4, true, f.clipboard, f.prompter, f.texts));
    EXPECT_EQ(f.prompter.shown, f.shown('E', 1101));
    EXPECT_EQ(rows_of(g), rows_of(plain_grid(true)));
}

TEST(RowOperations, PasteAsksOnlyOverARowInUse) {
    const struct {
        const char* name;
        std::vector<std::string> target; // columns 1 to 3 of the target row
        bool asks;
    } cases[] = {
        {"empty row", {"", "", ""}, false},
        {"only the check cell is set", {"", "", "Y"}, false},
        {"blanks only", {"  ", "", ""}, false},
        {"a hidden column in use", {"", "x", ""}, true},
        {"a text", {"a", "", ""}, true},
    };
    for (const auto& c : cases) {
        for (const bool answer : {false, true}) {
            PasteFixture f;
            f.prompter.answers = {answer};
            Grid g = plain_grid(true);
            Copy_Row(g, 1, f.clipboard);
            for (int col = 1; col <= 3; ++col)
                g.set_text(4, col, c.target[static_cast<std::size_t>(col - 1)]);
            const bool pasted = Paste_Row(g, 4, true, f.clipboard, f.prompter, f.texts);
            const bool expect_paste = !c.asks || answer;
            EXPECT_EQ(pasted, expect_paste) << c.name;
            EXPECT_EQ(f.prompter.shown.size(), c.asks ? 1u : 0u) << c.name;
            if (c.asks) {
                EXPECT_EQ(f.prompter.shown, f.shown('Q', 1100)) << c.name;
            }
            EXPECT_EQ(rows_of(g)[3], expect_paste
                                         ? "1.1|1.2|1.3"
                                         : c.target[0] + "|" + c.target[1] + "|" + c.target[2])
                << c.name;
        }
    }
}

TEST(RowOperations, CheckPasteTakesBoxStatesAndCountsBlanksAsUse) {
    PasteFixture f;
    Grid g = check_grid();
    Copy_Row_Check(g, 1, f.clipboard);
    EXPECT_EQ(f.clipboard.texts, (std::vector<std::string>{"Y", "t1"}));
    EXPECT_EQ(f.clipboard.checks, (std::vector<bool>{true, false}));

    // A row whose only text is blanks is in use here, unlike in a plain grid.
    g.set_text(2, 2, " ");
    f.prompter.answers = {true};
    EXPECT_TRUE(Paste_Row_Check(g, 2, true, f.clipboard, f.prompter, f.texts));
    EXPECT_EQ(f.prompter.shown, f.shown('Q', 1100));
    EXPECT_EQ(check_rows_of(g)[1], "x|t1|WW");

    // A row holding only a check box is not in use; an unchecked copy unchecks it.
    f.prompter.shown.clear();
    g.cell(2, 1).checked = false;
    Copy_Row_Check(g, 2, f.clipboard);
    g.set_text(1, 2, "");
    EXPECT_TRUE(Paste_Row_Check(g, 1, true, f.clipboard, f.prompter, f.texts));
    EXPECT_TRUE(f.prompter.shown.empty());
    EXPECT_EQ(check_rows_of(g)[0], "-|t1|WW");

    f.prompter.shown.clear();
    EXPECT_FALSE(Paste_Row_Check(g, 1, false, f.clipboard, f.prompter, f.texts));
    EXPECT_EQ(f.prompter.shown, f.shown('E', 1102));
}

TEST(RowOperations, TheClipboardCarriesARowToAnotherGrid) {
    PasteFixture f;
    Grid from = plain_grid(true);
    Grid to = plain_grid(false);
    Copy_Row(from, 3, f.clipboard);
    EXPECT_TRUE(Paste_Row(to, 1, true, f.clipboard, f.prompter, f.texts));
    EXPECT_EQ(rows_of(to)[0], "3.1|3.2|3.3");
    EXPECT_TRUE(f.prompter.shown.empty());
}

TEST(RowOperations, EnterMovesRightThenToTheNextRowAndWraps) {
    // Shown columns: 0 (row numbers), 1 and 3; column 2 is hidden. Rows 1 to 4.
    const Grid g = plain_grid(false);
    const struct {
        GridPosition from;
        bool enter;
        bool option;
        GridPosition to;
        bool consumed;
    } cases[] = {
        {{1, 1}, true, true, {1, 2}, true},
        {{1, 2}, true, true, {2, 1}, true},   // last shown column: next row
        {{4, 2}, true, true, {1, 1}, true},   // last row: back to row 1
        {{0, 2}, true, true, {0, 2}, true},   // a header cell: consumed, no move
        {{1, 1}, false, true, {1, 1}, false}, // another key
        {{1, 1}, true, false, {1, 1}, false}, // option off
    };
    for (const auto& c : cases) {
        GridPosition at = c.from;
        EXPECT_EQ(Grid_Enter_Jump(g, at, c.enter, c.option), c.consumed)
            << c.from.row << "," << c.from.col;
        EXPECT_EQ(at, c.to) << c.from.row << "," << c.from.col;
    }
}
