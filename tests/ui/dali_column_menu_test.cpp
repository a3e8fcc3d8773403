// The DALI window from the keyboard: the "set the whole column" menus of the device table open
// with the Menu key and Shift+F10, and a Set Access cell cut off by its column shows its whole
// text as a hint.

#include "shell_fixture.h"

#include "core/dali/dali_access.h"
#include "ui/common/grid_view.h"
#include "ui/dali/dali_access.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
namespace dev = core::dev_col;
namespace rule = core::rule_col;
using ui::TFDALI_Access;

// Each test calls start() first and then run(), which does the whole visit to the dialog: it opens
// it, acts in it and closes it. The project folder is left empty, so the window opens without
// saved DALI files.
class DaliKeyboardTest : public ShellTest {
protected:
    void SetUp() override {
        fs::create_directories(app / "PROJECTS" / "P");
        write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
    }
    // Opens the dialog from step 4 and runs act in it.
    void run(const std::function<void(TFDALI_Access*)>& act) {
        // The handler has to be in place before the click, because a modal dialog holds the click
        // until it is closed. A failed ASSERT inside act returns only from act, so the closing
        // line after it still runs and the click can come back.
        when_modal([act](QDialog* d) {
            auto* w = dynamic_cast<TFDALI_Access*>(d);
            ASSERT_NE(w, nullptr);
            act(w);
            // Closed without the question a discard of the edits would ask.
            if (w->isVisible()) w->done(QDialog::Rejected);
        });
        click("Btn_DALI_Access");
    }
};

TEST_F(DaliKeyboardTest, MenuKeyAndShiftF10OpenTheColumnMenus) {
    start();
    run([](TFDALI_Access* w) {
        ui::GridView* view = w->device_view();
        QHeaderView* header = view->horizontalHeader();
        QMenu* min_max = w->header_menu(dev::MinMaxValue);
        QMenu* recall = w->header_menu(dev::RecallLevel);
        // A reference to the live grid, so the checks after each menu choice read what that choice
        // wrote.
        const core::Grid& devices = w->model().devices.grid();
        // The pointer stays away from the header unless a case puts it there.
        QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() - 2)));
        const auto press = [](QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
            if (key == Qt::Key_unknown) {
                // The system's own keyboard request for a context menu.
                QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                        target->mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(target, &asked);
            } else {
                QTest::keyClick(target, key, modifiers);
            }
        };
        // One key press and its expected outcome. With a null menu, downs, column_set and value
        // are not looked at.
        struct Case {
            const char* name;
            int current_column;
            bool on_header;
            int pointer_column; // the header section under the pointer; 0: none
            Qt::Key key;        // Key_unknown: a keyboard context-menu request
            Qt::KeyboardModifiers modifiers;
            QMenu* menu;
            // With 2 on the Recall Level menu, two Down presses move from the first entry to the
            // third, "Recall Old Value Level for Switch".
            int downs; // the choice, from the first
            int column_set;
            std::string value;
        };
        // The order matters, as the cases share one dialog. Min-Max Value is set to Y, N, Y, N and
        // Recall Level to two different texts, so a menu that did nothing would leave the previous
        // case's value and fail.
        const Case cases[] = {
            {"Menu key on a Min-Max Value cell",
             dev::MinMaxValue,
             false,
             0,
             Qt::Key_Menu,
             {},
             min_max,
             0,
             dev::MinMaxValue,
             "Y"},
            {"Shift+F10 on a Min-Max Value cell", dev::MinMaxValue, false, 0, Qt::Key_F10,
             Qt::ShiftModifier, min_max, 1, dev::MinMaxValue, "N"},
            {"Shift+F10 on a Recall Level cell", dev::RecallLevel, false, 0, Qt::Key_F10,
             Qt::ShiftModifier, recall, 2, dev::RecallLevel, "Recall Old Value Level for Switch"},
            {"the system's request on a Min-Max Value cell",
             dev::MinMaxValue,
             false,
             0,
             Qt::Key_unknown,
             {},
             min_max,
             0,
             dev::MinMaxValue,
             "Y"},
            {"Menu key on the header, current cell's column",
             dev::RecallLevel,
             true,
             0,
             Qt::Key_Menu,
             {},
             recall,
             1,
             dev::RecallLevel,
             "Recall Min-Max Level for Switch"},
            {"Menu key on the header, the column under the pointer",
             dev::Enable,
             true,
             dev::MinMaxValue,
             Qt::Key_Menu,
             {},
             min_max,
             1,
             dev::MinMaxValue,
             "N"},
            {"Menu key on an Enable cell opens nothing",
             dev::Enable,
             false,
             0,
             Qt::Key_Menu,
             {},
             nullptr,
             0,
             0,
             ""},
            {"F10 alone opens nothing",
             dev::MinMaxValue,
             false,
             0,
             Qt::Key_F10,
             {},
             nullptr,
             0,
             0,
             ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            view->setFocus();
            // Row 7 is an ordinary row in the middle; the choice must still reach rows 1 to 64,
            // not just this one.
            view->set_current_cell(7, c.current_column);
            if (c.pointer_column > 0) {
                // The case names a grid column, but the header counts only the columns shown, so
                // hidden ones shift the number and it must be converted first.
                const int section = view->grid_model()->view_column(c.pointer_column);
                QCursor::setPos(header->mapToGlobal(
                    QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2)));
            }
            // The cast gives both branches of the conditional a common type, QWidget*.
            press(c.on_header ? static_cast<QWidget*>(header) : view, c.key, c.modifiers);
            // Moved back before the checks and the early continue, so a case that opens nothing
            // also leaves the pointer away from the header for the next one.
            QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() - 2)));
            EXPECT_EQ(QApplication::activePopupWidget(), c.menu);
            if (!c.menu) continue;
            // The first choice is active, and the keys move on from it.
            EXPECT_EQ(c.menu->activeAction(), c.menu->actions().front());
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(c.menu, Qt::Key_Down);
            QTest::keyClick(c.menu, Qt::Key_Return);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            // Row 0 holds the column titles, so the devices start at row 1.
            for (int row = 1; row <= 64; ++row)
                ASSERT_EQ(devices.text(row, c.column_set), c.value) << "row " << row;
        }
    });
}

TEST_F(DaliKeyboardTest, ACutOffFunctionShowsItsWholeText) {
    start();
    run([](TFDALI_Access* w) {
        // The tab comes to the front first, since the cell's position and the hint depend on a
        // table that is laid out and shown.
        w->findChild<QTabWidget*>("PC_DALI")->setCurrentIndex(TFDALI_Access::TS_SetAccess);
        ui::GridView* rules = w->view(core::Dali2Table::rules);
        const std::string function = "3 - On with the long name of a function";
        w->model().dali2.grid(core::Dali2Table::rules).set_text(1, rule::Function, function);
        // The text went straight into the grid, behind the view's model, which has to be told
        // before the view is asked about the cell.
        rules->grid_model()->grid_changed();
        const QModelIndex cell = rules->grid_model()->index_of(1, rule::Function);
        // Scrolled to before its rectangle is taken, because visualRect is relative to the
        // viewport and a cell out of view would give a point outside it.
        rules->scrollTo(cell);
        const QPoint at = rules->visualRect(cell).center();
        QHelpEvent help(QEvent::ToolTip, at, rules->viewport()->mapToGlobal(at));
        QApplication::sendEvent(rules->viewport(), &help);
        ASSERT_TRUE(QToolTip::isVisible());
        // The hint may be held as markup; passing it through a document gives the plain text the
        // user reads, which is what must match.
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        EXPECT_EQ(shown.toPlainText().toStdString(), function);
        // The tooltip is shared by the whole application, so it is taken down before the dialog
        // closes.
        QToolTip::hideText();
    });
}

} // namespace
} // namespace corvane::test
