// The table adapter over a check-box grid, as the DALI window uses it.

#include "ui/common/grid_view.h"

#include <QApplication>

#include <QHelpEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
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

// What a style is asked to draw for the grid's check boxes.
class CheckRecordingStyle : public QProxyStyle {
public:
    struct Call {
        const QObject* style_object;
        bool on;
    };
    std::vector<Call> calls;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorItemViewItemCheck)
            const_cast<CheckRecordingStyle*>(this)->calls.push_back(
                {option->styleObject, (option->state & State_On) != 0});
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// The Windows style animates a check box's change of state by the object it belongs to: given
// the view, it drew every cell's mark as the one painted before. Each box is its own.
TEST(GridView, EachCheckBoxIsDrawnAsItsOwnWithoutAnObjectToAnimate) {
    core::Grid grid(4, 2);
    grid.column(1).editor = core::CellEditor::check_box;
    for (int r = 1; r < 4; ++r)
        grid.cell(r, 1).has_check = true;
    grid.cell(1, 1).checked = true;
    grid.cell(3, 1).checked = true;
    ui::GridView view;
    auto* style = new CheckRecordingStyle;
    view.setStyle(style);
    ui::GridModel model(grid);
    view.set_grid_model(&model);
    view.resize(300, 200);
    view.viewport()->grab();

    ASSERT_EQ(style->calls.size(), 3u);
    EXPECT_TRUE(style->calls[0].on);
    EXPECT_FALSE(style->calls[1].on);
    EXPECT_TRUE(style->calls[2].on);
    for (const auto& call : style->calls)
        EXPECT_EQ(call.style_object, nullptr);
    view.setStyle(nullptr);
    delete style;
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

// What the hint over a cell shows: nothing, or the whole text as the user sees it.
QString hint_over(ui::GridView& view, const QModelIndex& index) {
    // A hint fades out over a moment; the one of the last probe goes at once.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel")) w->hide();
    const QPoint at = view.visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    if (!QToolTip::isVisible()) return {};
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText();
}

// A cell whose text is cut off shows the whole text as its hint; one that fits shows none, and
// the header keeps its own hints.
TEST(GridView, CutOffCellsShowTheirWholeTextAsAHint) {
    const std::string function = "3 - On with the long name of a function";
    const std::string markup = "<b>x</b> &amp; a topic written out at length";
    const std::string payload = "{\r\n  \"level\":   $VALUE$,\r\n  \"room\": \"hall\"\r\n}";
    core::Grid grid(5, 3);
    grid.set_text(0, 1, "Function");
    grid.set_text(0, 2, "Enable");
    grid.column(2).editor = core::CellEditor::check_text;
    grid.set_text(1, 1, "3 - On");
    grid.set_text(2, 1, function);
    grid.set_text(3, 1, markup);
    grid.set_text(4, 1, payload);
    grid.set_text(2, 2, "Y with a text no one sees");
    ui::GridView view;
    ui::GridModel model(grid);
    model.set_header_hints({"", "Select the function", ""});
    view.set_grid_model(&model);
    view.set_column_width(1, 90);
    view.set_column_width(2, 40);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(hint_over(view, model.index_of(1, 1)), QString()) << "fits";
    EXPECT_EQ(hint_over(view, model.index_of(2, 1)).toStdString(), function);
    EXPECT_EQ(hint_over(view, model.index_of(3, 1)).toStdString(), markup) << "shown as typed";
    EXPECT_EQ(hint_over(view, model.index_of(4, 1)).toStdString(),
              "{\n  \"level\":   $VALUE$,\n  \"room\": \"hall\"\n}")
        << "a template keeps its lines and blanks";
    EXPECT_EQ(hint_over(view, model.index_of(2, 2)), QString()) << "a check cell shows its box";

    // Widened until it fits, the cell has no hint any more.
    view.set_column_width(1, 400);
    EXPECT_EQ(hint_over(view, model.index_of(2, 1)), QString());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
              "Select the function");
    QToolTip::hideText();
}

} // namespace
} // namespace corvane::test
