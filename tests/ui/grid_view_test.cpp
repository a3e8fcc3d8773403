// The table adapter over a check-box grid, as the DALI window uses it.

#include "ui/common/grid_view.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

TEST(GridView, CheckBoxCellsToggleUnlessReadOnly) {
    // Column 1 check boxes, column 2 hidden text, column 3 text; row 2 read-only.
    core::Grid grid(3, 4);
    grid.column(1).editor = core::CellEditor::check_box;
    grid.column(2).hidden = true;
    for (int r = 1; r < 3; ++r) {
        grid.cell(r, 1).has_check = true;
        for (int c = 1; c < 4; ++c)
            grid.cell(r, c).read_only = r == 2;
    }
    ui::GridView view;
    ui::GridModel model(grid);
    view.set_grid_model(&model);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.grid_column(1), 3);
    const auto click = [&](int row, int col) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(model.index_of(row, col)).center());
    };
    click(1, 1);
    EXPECT_TRUE(grid.cell(1, 1).checked);
    click(1, 1);
    EXPECT_FALSE(grid.cell(1, 1).checked);
    click(2, 1);
    EXPECT_FALSE(grid.cell(2, 1).checked) << "a read-only box keeps its state";

    EXPECT_TRUE(model.flags(model.index_of(1, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index_of(2, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index_of(2, 3), "x", Qt::EditRole));
    EXPECT_TRUE(model.setData(model.index_of(1, 3), "x", Qt::EditRole));
    EXPECT_EQ(grid.text(1, 3), "x");
}

} // namespace
} // namespace corvane::test
