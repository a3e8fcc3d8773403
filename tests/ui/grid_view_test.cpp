// The table adapter over a check-box grid, as the DALI window uses it.

#include "ui/common/grid_view.h"

#include <QApplication>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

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

// Tab walks the cells but leaves the table at its ends; Ctrl+Tab leaves it at once.
TEST(GridView, TabLeavesTheTableAtItsLastCell) {
    core::Grid grid(3, 3); // two rows of two cells
    QWidget window;
    auto* before = new QPushButton("before", &window);
    auto* view = new ui::GridView(&window);
    auto* after = new QPushButton("after", &window);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* w :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(view), static_cast<QWidget*>(after)})
        layout->addWidget(w);
    ui::GridModel model(grid);
    view->set_grid_model(&model);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto key = [](int k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), m);
    };
    view->setFocus();
    view->set_current_cell(1, 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(view->currentIndex(), model.index_of(1, 2));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(view->currentIndex(), model.index_of(2, 2));
    EXPECT_TRUE(view->hasFocus());
    key(Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "no wrap to the first row";

    view->setFocus();
    view->set_current_cell(1, 1);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());

    view->setFocus();
    view->set_current_cell(1, 2);
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(after->hasFocus());
    view->setFocus();
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());

    // From an open editor: what was typed is kept.
    for (const auto& [row, col, modifiers] :
         {std::tuple{2, 2, Qt::KeyboardModifiers{}},
          std::tuple{1, 1, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
        view->setFocus();
        view->set_current_cell(row, col);
        key(Qt::Key_A);
        ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
        key(Qt::Key_Tab, modifiers);
        EXPECT_TRUE(after->hasFocus()) << row << "," << col;
        EXPECT_EQ(grid.text(row, col), "a");
    }
}

} // namespace
} // namespace corvane::test
