// The DALI access dialog, opened from step 4 of the main window and driven as the user drives it.

#include "shell_fixture.h"

#include "core/dali/dali_access.h"
#include "core/text/language_file.h"
#include "ui/common/grid_view.h"
#include "ui/common/qt_text.h"
#include "ui/dali/dali_access.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
namespace dev = core::dev_col;
namespace rule = core::rule_col;
namespace fun = core::fun_col;
using core::Dali2Table;
using ui::TFDALI_Access;

// Only device 2 is listed. The number counts from 0, so it lands in model row 2, which is grid row
// 3; the other devices take their defaults.
const char* const devices_xml = "<DALI_Access><DALI_ID_DEVICE_2>1</DALI_ID_DEVICE_2>"
                                "<DALI_ID_DEVICE_2_RECALL_LEVEL>Recall Old Value Level for "
                                "Switch</DALI_ID_DEVICE_2_RECALL_LEVEL></DALI_Access>";
// One function and one rule that refers to it by number and mnemonic, "1 - hall". The rule is
// stored with Enable "N", which sets it apart from rows missing in the file, as those show as
// enabled.
const char* const dali2_xml =
    "<DALI2_Access><DALI2_Functions_Rules>"
    "<row Function=\"Toggle\" Condition=\"No Condition\" Value=\"1\" Channel=\"DALI Channel 4\" "
    "Val=\"\" Next_Function=\"\" Mnemonic=\"hall\"/>"
    "</DALI2_Functions_Rules><DALI2_SetAccess_Rules>"
    "<row Enable=\"N\" DeviceSensor=\"Sensor\" Type=\"Push Button\" ChannelNumber=\"1\" "
    "Instance=\"0\" Command=\"0\" TimeSend=\"10\" TimeOut=\"10\" Function=\"1 - hall\" "
    "Position=\"0\" NumBytes=\"1\" Mnemonic=\"button\"/>"
    "</DALI2_SetAccess_Rules></DALI2_Access>";

class DaliAccessTest : public ShellTest {
protected:
    // These paths start from app of the base class, which is constructed before the members here;
    // the two files depend on project and so must stay below it.
    fs::path project = app / "PROJECTS" / "P";
    fs::path devices_file = project / "DALI_Access.xml";
    fs::path dali2_file = project / "DALI2_Access.xml";

    // Only the project folder and the setting that names it are made. Each test writes the DALI
    // files it needs, so one can also start with a damaged file or with none.
    void SetUp() override {
        fs::create_directories(project);
        write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
    }

    void write_files() {
        write_text(devices_file, devices_xml);
        write_text(dali2_file, dali2_xml);
    }

    // Looks the dialog up by object name among the children of the main window. It is still found
    // after it has closed, which run() and the language test rely on.
    TFDALI_Access* window() const {
        return dynamic_cast<TFDALI_Access*>(main->findChild<QDialog*>("FDALI_Access"));
    }

    // Opens the dialog from step 4, runs act in it and returns how the dialog ended.
    int run(const std::function<void(TFDALI_Access*)>& act) {
        when_modal([act](QDialog* d) {
            auto* w = dynamic_cast<TFDALI_Access*>(d);
            ASSERT_NE(w, nullptr);
            act(w);
            // An act that leaves the dialog open would keep the click below from returning, so it
            // is closed here as rejected. Accepted can therefore come only from an OK that went
            // through inside act.
            if (w->isVisible()) w->done(QDialog::Rejected);
        });
        click("Btn_DALI_Access");
        return window()->result();
    }

    static QPushButton* button(QWidget* w, const char* name) {
        return w->findChild<QPushButton*>(name);
    }
    static void show_tab(TFDALI_Access* w, int tab) {
        w->findChild<QTabWidget*>("PC_DALI")->setCurrentIndex(tab);
    }
    // Opens the drop-down of a cell and returns it.
    static QComboBox* open_list(ui::GridView* v, int row, int col) {
        // Rows count from 1 here, as in the grid, while model indexes count from 0: row 1 is model
        // row 0. The result is null when the editor of the cell is not a combo box. An open editor
        // is ended with commit_edit() or pick() before the next cell is opened.
        v->set_current_cell(row, col);
        v->edit(v->currentIndex());
        return qobject_cast<QComboBox*>(v->indexWidget(v->currentIndex()));
    }
    // Chooses an entry from the open list, as a click on it does.
    static void pick(QComboBox* combo, const QString& text) {
        // findText gives -1 for an entry that is not in the list; the assertion then leaves this
        // helper only, and the calling test goes on.
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        // The choice goes through the popup and the Return key because QComboBox emits activated()
        // for a user's choice but not for setCurrentIndex() on the box itself.
        combo->showPopup();
        combo->view()->setCurrentIndex(combo->model()->index(i, 0));
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // Gives x position and visibility in the fixed order of the names below. Position matters
    // because two pairs share a place: Select All with Delete Row at 252, and Clear All with
    // Insert Row at 370.
    static std::vector<std::pair<int, bool>> buttons_shown(TFDALI_Access* w) {
        std::vector<std::pair<int, bool>> out;
        for (const char* name : {"Btn_OK", "Btn_Cancel", "Btn_SelectAll", "Btn_ClearAll",
                                 "Btn_DelRow", "Btn_InsRow", "Btn_CopyRow", "Btn_PasteRow"}) {
            QPushButton* b = button(w, name);
            out.emplace_back(b->x(), b->isVisible());
        }
        return out;
    }
};

TEST_F(DaliAccessTest, ShowsTheFilesWithTextsTintsAndTheButtonsOfEachTab) {
    write_files();
    start();
    const int result = run([&](TFDALI_Access* w) {
        EXPECT_EQ(w->windowTitle(), "DALI Access");
        EXPECT_EQ(w->size(), QSize(1200, 496));
        EXPECT_EQ(w->findChild<QLabel*>("L_SW_Code")->text(), "CX30512");
        EXPECT_EQ(w->findChild<QLabel*>("L_Title")->text(),
                  "Select the DALI Device Present in the  Network");
        auto* tabs = w->findChild<QTabWidget*>("PC_DALI");
        EXPECT_EQ(tabs->tabText(0), "Select Device");
        EXPECT_EQ(tabs->tabText(2), "Functions");
        EXPECT_EQ(button(w, "Btn_OK")->toolTip(), "Confirm and save the DALI Access configuration");

        QAbstractItemModel* d = w->device_view()->model();
        // The table has 64 rows whatever the file holds, and the names count from 0, so the last
        // row is device 63.
        EXPECT_EQ(d->rowCount(), 64);
        EXPECT_EQ(d->headerData(0, Qt::Horizontal).toString(), "DALI ID Device");
        EXPECT_EQ(d->data(d->index(63, 0)).toString(), "DALI ID Device 63");
        // The tag DALI_ID_DEVICE_2 fills model row 2; row 3, not in the file, falls back to
        // "None".
        EXPECT_EQ(d->data(d->index(2, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(d->data(d->index(2, 3)).toString(), "Recall Old Value Level for Switch");
        EXPECT_EQ(d->data(d->index(3, 3)).toString(), "None");
        EXPECT_FALSE(d->flags(d->index(0, 0)) & Qt::ItemIsEditable) << "names are read-only";
        EXPECT_EQ(w->device_view()->columnWidth(3), 190);
        // Shown: OK, Cancel, Select All, Clear All; the row buttons are hidden.
        EXPECT_EQ(buttons_shown(w), (std::vector<std::pair<int, bool>>{{16, true},
                                                                       {134, true},
                                                                       {252, true},
                                                                       {370, true},
                                                                       {252, false},
                                                                       {370, false},
                                                                       {488, false},
                                                                       {606, false}}));

        // On this tab the two pairs swap: the row buttons appear at 252 and 370, where Select All
        // and Clear All are now hidden.
        show_tab(w, TFDALI_Access::TS_SetAccess);
        EXPECT_EQ(buttons_shown(w), (std::vector<std::pair<int, bool>>{{16, true},
                                                                       {134, true},
                                                                       {252, false},
                                                                       {370, false},
                                                                       {252, true},
                                                                       {370, true},
                                                                       {488, true},
                                                                       {606, true}}));
        QAbstractItemModel* r = w->view(Dali2Table::rules)->model();
        EXPECT_EQ(r->rowCount(), 256);
        EXPECT_EQ(r->columnCount(), 12);
        // Row 0 comes from the file with Enable "N". Row 1 is not in the file and is checked, so
        // an empty rule row counts as enabled.
        EXPECT_EQ(r->data(r->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_EQ(r->data(r->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(r->data(r->index(0, 8)).toString(), "1 - hall");
        EXPECT_EQ(r->headerData(5, Qt::Horizontal).toString(), "Command");
        EXPECT_EQ(r->headerData(10, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  "Select the Number of Bytes, only for Sensor");
        // Samples model row 5, which the file does not fill, so the colour must belong to the
        // column and not to the content of a row.
        const auto tint = [](QAbstractItemModel* m, int col) {
            return m->data(m->index(5, col), Qt::BackgroundRole).value<QBrush>().color().name();
        };
        EXPECT_EQ(tint(r, 0), "#ffd8b0");
        EXPECT_EQ(tint(r, 4), "#e0fafe");
        EXPECT_EQ(tint(r, 5), "#a8ffa8");
        EXPECT_EQ(tint(r, 8), "#d5d5ff");
        EXPECT_EQ(tint(r, 10), "#fcd6f4");
        EXPECT_EQ(tint(r, 11), "#ffffff");
        EXPECT_EQ(w->view(Dali2Table::rules)->columnWidth(2), 120);

        show_tab(w, TFDALI_Access::TS_Functions);
        QAbstractItemModel* f = w->view(Dali2Table::functions)->model();
        EXPECT_EQ(f->rowCount(), 250);
        EXPECT_EQ(f->headerData(3, Qt::Horizontal).toString(), "Channel");
        EXPECT_EQ(f->headerData(4, Qt::Horizontal).toString(), "Brightness");
        EXPECT_EQ(tint(f, 3), "#ffffa8");
        EXPECT_EQ(tint(f, 5), "#ffd8b0");
        // Entry 6 is Btn_CopyRow: the row buttons stay in view when going from the rules to the
        // functions.
        EXPECT_EQ(buttons_shown(w)[6], std::pair(488, true));
    });
    // The act pressed neither OK nor Cancel, so this is the rejection made by run().
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(DaliAccessTest, DropDownsFollowTheRowAndAnEventPickSetsTheCondition) {
    write_files();
    start();
    run([&](TFDALI_Access* w) {
        show_tab(w, TFDALI_Access::TS_SetAccess);
        ui::GridView* r = w->view(Dali2Table::rules);
        // A reference into the live model, not a copy, so the later checks see each edit as soon
        // as it is committed.
        const core::Grid& rules = w->model().dali2.rules();
        // A click on the row number selects the row, and the row buttons act on it.
        QHeaderView* numbers = r->verticalHeader();
        // The point is the middle of header section 2. Sections count from 0, so the click has to
        // give grid row 3.
        const QPoint centre(numbers->width() / 2,
                            numbers->sectionViewportPosition(2) + numbers->sectionSize(2) / 2);
        QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(r->current_grid_row(), 3);
        EXPECT_TRUE(r->selectionModel()->isRowSelected(2, {}));

        // The types offered depend on the DeviceSensor cell of the same row: 7 for "Sensor", 10
        // for "Device" and none while that cell is empty, as in row 2.
        QComboBox* type = open_list(r, 1, rule::Type);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->count(), 7);
        EXPECT_EQ(type->currentText(), "Push Button");
        r->commit_edit();
        pick(open_list(r, 1, rule::DeviceSensor), "Device");
        type = open_list(r, 1, rule::Type);
        EXPECT_EQ(type->count(), 10);
        pick(type, "Dimmer");
        EXPECT_EQ(rules.text(1, rule::Type), "Dimmer");
        EXPECT_EQ(open_list(r, 2, rule::Type)->count(), 0) << "no Dev/Sen, no types";
        r->commit_edit();
        // 251 entries are "0 - None" plus the 250 function rows. A function without a mnemonic
        // still has its entry, with nothing after the dash: "2 - ".
        QComboBox* function = open_list(r, 1, rule::Function);
        EXPECT_EQ(function->count(), 251);
        EXPECT_EQ(function->itemText(0), "0 - None");
        EXPECT_EQ(function->itemText(2), "2 - ");
        r->commit_edit();

        // Functions: a renamed function shows in the rules' choices after a change of tab.
        show_tab(w, TFDALI_Access::TS_Functions);
        ui::GridView* f = w->view(Dali2Table::functions);
        const core::Grid& functions = w->model().dali2.functions();
        EXPECT_EQ(open_list(f, 1, fun::Channel)->count(), 81);
        f->commit_edit();
        QComboBox* value = open_list(f, 1, fun::Value);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->count(), 17);
        // Row 1 starts with "No Condition". Picking "Vacant" changes that to the NAND condition,
        // and "Occupied" then changes it to AND, so a pick overwrites a condition that is already
        // there.
        pick(value, "Vacant");
        EXPECT_EQ(functions.text(1, fun::Value), "Vacant");
        EXPECT_EQ(functions.text(1, fun::Condition), "NAND Logic with Value");
        pick(open_list(f, 1, fun::Value), "Occupied");
        EXPECT_EQ(functions.text(1, fun::Condition), "AND Logic with Value");
        // A typed event leaves the condition.
        value = open_list(f, 1, fun::Value);
        // The text goes straight into the edit line of the box and is committed without a choice
        // from the list, so the condition set by the last pick stays.
        value->lineEdit()->setText("Short Press");
        f->commit_edit();
        EXPECT_EQ(functions.text(1, fun::Value), "Short Press");
        EXPECT_EQ(functions.text(1, fun::Condition), "AND Logic with Value");

        // The name is changed in the model, behind the view. The change of tab that follows is
        // what brings the new name into the drop-down of the rules.
        w->model().dali2.functions().set_text(1, fun::Mnemonic, "corridor");
        show_tab(w, TFDALI_Access::TS_SetAccess);
        EXPECT_EQ(open_list(r, 1, rule::Function)->itemText(1), "1 - corridor");
        // A rename touches only the offered entries: the rule keeps "1 - hall" although the list
        // now says "1 - corridor". Inserting a row is different, as it rewrites the stored text.
        EXPECT_EQ(rules.text(1, rule::Function), "1 - hall") << "existing choices keep their text";
    });
}

// Every shipped language shows its own word for "None" in the Recall Level and Function
// choices; what OK writes is the files' "None" and "0 - None" all the same.
TEST_F(DaliAccessTest, NoneIsShownInEveryShippedLanguageAndWrittenAsNone) {
    fs::create_directories(app / "LANGUAGE");
    for (const auto& entry : fs::directory_iterator(CORVANE_LANGUAGE_DIR))
        fs::copy_file(entry.path(), app / "LANGUAGE" / entry.path().filename());
    start();
    for (const char* language : {"Italiano", "Deutsch"}) {
        SCOPED_TRACE(language);
        write_files();
        std::string name = language;
        core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
        ASSERT_EQ(name, language);
        main->Change_Language();
        run([&](TFDALI_Access* w) {
            ui::GridView* d = w->device_view();
            QComboBox* recall = open_list(d, 1, dev::RecallLevel);
            ASSERT_NE(recall, nullptr);
            const QString none = recall->itemText(0);
            const QString min_max = recall->itemText(1);
            EXPECT_NE(none, "None");
            EXPECT_EQ(recall->currentText(), none) << "a device the file leaves at None";
            d->commit_edit();
            // Device 2 recalls its old value; it is set back to None from its list, device 3
            // by the column's menu, whose captions are fixed.
            pick(open_list(d, 3, dev::RecallLevel), none);
            d->commit_edit();
            pick(open_list(d, 4, dev::RecallLevel), min_max);
            d->commit_edit();
            QMenu* menu = w->header_menu(dev::RecallLevel);
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->actions().at(0)->text(), "Select All None");
            menu->actions().at(0)->trigger();
            const core::Grid& devices = w->model().devices.grid();
            for (int row : {1, 3, 4, 64})
                EXPECT_EQ(devices.text(row, dev::RecallLevel), ui::utf8(none)) << row;

            show_tab(w, TFDALI_Access::TS_SetAccess);
            ui::GridView* r = w->view(Dali2Table::rules);
            QComboBox* function = open_list(r, 1, rule::Function);
            ASSERT_NE(function, nullptr);
            const QString no_function = function->itemText(0);
            EXPECT_TRUE(no_function.startsWith("0 - ")) << no_function.toStdString();
            EXPECT_NE(no_function, "0 - None");
            pick(function, no_function);
            r->commit_edit();
            EXPECT_EQ(w->model().dali2.rules().text(1, rule::Function), ui::utf8(no_function));
            button(w, "Btn_OK")->click();
            EXPECT_FALSE(w->isVisible());
        });
        const std::string devices = read_text(devices_file);
        EXPECT_NE(devices.find("<DALI_ID_DEVICE_2_RECALL_LEVEL>None<"), std::string::npos)
            << devices;
        const std::string dali2 = read_text(dali2_file);
        EXPECT_NE(dali2.find("Function=\"0 - None\""), std::string::npos) << dali2;
    }
}

TEST_F(DaliAccessTest, ARefusedOkAndCancelLeaveBothFilesAsTheyWere) {
    write_files();
    start();
    // Cancel after edits writes nothing, and the next showing reads the files again.
    run([&](TFDALI_Access* w) {
        // Device 1 is not in the file and starts as "N", so "Y" proves that there is an edit for
        // Cancel to ask about.
        button(w, "Btn_SelectAll")->click();
        EXPECT_EQ(w->model().devices.grid().text(1, dev::Enable), "Y");
        // The answer has to be in place before the click, because the question is asked while the
        // click is being handled.
        prompter.answers = {true}; // discard the edits
        button(w, "Btn_Cancel")->click();
    });
    EXPECT_EQ(read_text(devices_file), devices_xml);
    EXPECT_EQ(read_text(dali2_file), dali2_xml);
    EXPECT_EQ(prompter.shown.size(), 1u) << "Cancel asked before it threw the edits away";
    prompter.shown.clear();

    const int result = run([&](TFDALI_Access* w) {
        EXPECT_EQ(w->model().devices.grid().text(1, dev::Enable), "N");
        button(w, "Btn_SelectAll")->click();
        // Row 1 still has its function "Toggle", so an empty condition makes the row incomplete
        // and OK refuses it. The device edit made just before must not reach its file either.
        w->model().dali2.functions().set_text(1, fun::Condition, "");
        button(w, "Btn_OK")->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(prompter.shown,
                  (std::vector<ScriptedPrompter::Shown>{
                      {'E', "Functions - Error Row 1!! Condition cannot be empty"}}));
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(read_text(devices_file), devices_xml);
    EXPECT_EQ(read_text(dali2_file), dali2_xml);

    // A failed write is reported and keeps both files.
    prompter.shown.clear();
    run([&](TFDALI_Access* w) {
        button(w, "Btn_ClearAll")->click();
        // Fails only the rename of DALI2_Access.xml. Clear All has changed the devices as well, so
        // the comparison of both files below shows that the two are saved together or not at all.
        core::set_write_fault_hook([](core::WriteStep step, const fs::path& path) {
            return step == core::WriteStep::rename && path.filename() == "DALI2_Access.xml";
        });
        button(w, "Btn_OK")->click();
        // The hook is set outside the dialog and would outlive this step; left in place, it would
        // also fail the successful save at the end of this test.
        core::set_write_fault_hook({});
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(prompter.shown.size(), 1u);
        // Only the start is compared, with the text taken from the table of the program, since the
        // message goes on after it.
        EXPECT_TRUE(prompter.shown[0].text.starts_with(main->state().text(4968)));
    });
    EXPECT_EQ(read_text(devices_file), devices_xml);
    EXPECT_EQ(read_text(dali2_file), dali2_xml);

    // OK with the column menus applied writes both files.
    prompter.shown.clear();
    EXPECT_EQ(run([&](TFDALI_Access* w) {
                  button(w, "Btn_SelectAll")->click();
                  // The first menu entry sets the whole column to "Y". The Enable column has no
                  // such menu, and header_menu() returns null for it.
                  w->header_menu(dev::MinMaxValue)->actions().at(0)->trigger();
                  QMenu* recall = w->header_menu(dev::RecallLevel);
                  EXPECT_EQ(recall->actions().at(1)->text(),
                            "Select All Recall Min-Max Level for Switch");
                  recall->actions().at(1)->trigger();
                  EXPECT_EQ(w->header_menu(dev::Enable), nullptr);
                  button(w, "Btn_OK")->click();
              }),
              QDialog::Accepted);
    EXPECT_TRUE(prompter.shown.empty());
    // Reads the result back from disk with a fresh object, so the checks do not depend on what the
    // dialog holds in memory.
    core::DaliAccess saved;
    ASSERT_TRUE(saved.load(devices_file, dali2_file));
    // The first and the last device row, to show that the column actions reach both ends of the
    // table.
    for (int row : {1, 64}) {
        EXPECT_EQ(saved.devices.grid().text(row, dev::Enable), "Y");
        EXPECT_EQ(saved.devices.grid().text(row, dev::MinMaxValue), "Y");
        EXPECT_EQ(saved.devices.grid().text(row, dev::RecallLevel),
                  "Recall Min-Max Level for Switch");
    }
    // The DALI2 tables were not edited, so their content has to survive the save: the name "hall"
    // and the unchecked rule.
    EXPECT_EQ(saved.dali2.functions().text(1, fun::Mnemonic), "hall");
    EXPECT_FALSE(saved.dali2.rules().cell(1, rule::Enable).checked);
}

TEST_F(DaliAccessTest, OkRefusesABrightnessThatDoesNotFitItsByte) {
    write_files();
    start();
    // Types into the row's Brightness cell as the user does and presses OK.
    const auto type_brightness_and_ok = [](TFDALI_Access* w, const QString& text) {
        show_tab(w, TFDALI_Access::TS_Functions);
        ui::GridView* f = w->view(Dali2Table::functions);
        // Focus, key presses and mouse clicks are used here instead of model calls, so the value
        // takes the same way through the cell editor as typed input.
        f->setFocus();
        f->set_current_cell(1, fun::Brightness);
        f->edit(f->currentIndex());
        auto* line = qobject_cast<QLineEdit*>(f->indexWidget(f->currentIndex()));
        ASSERT_NE(line, nullptr);
        // Typing replaces selected text; without the selection the digits would be added to
        // whatever the cell already holds.
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        // Lets the editor finish its commit and close before OK is clicked.
        QApplication::processEvents();
        QTest::mouseClick(button(w, "Btn_OK"), Qt::LeftButton);
    };
    const int refused = run([&](TFDALI_Access* w) {
        type_brightness_and_ok(w, "300");
        EXPECT_TRUE(w->isVisible());
        // The cell itself takes "300"; the range is checked only on OK. The dialog then stays open
        // with the typed value still in it.
        EXPECT_EQ(w->model().dali2.functions().text(1, fun::Brightness), "300");
        EXPECT_EQ(prompter.shown,
                  (std::vector<ScriptedPrompter::Shown>{
                      {'E', "Functions - Error Row 1!! Brightness must be between 0 and 255"}}));
    });
    EXPECT_EQ(refused, QDialog::Rejected);
    EXPECT_EQ(read_text(devices_file), devices_xml);
    EXPECT_EQ(read_text(dali2_file), dali2_xml);

    prompter.shown.clear();
    // 255 is the upper limit and is accepted. The refused 300 was never written, so this showing
    // starts again from the file.
    EXPECT_EQ(run([&](TFDALI_Access* w) { type_brightness_and_ok(w, "255"); }), QDialog::Accepted);
    EXPECT_TRUE(prompter.shown.empty());
    // Brightness is stored in the attribute Val of the function row, which was empty in the file
    // before.
    EXPECT_NE(read_text(dali2_file).find("Val=\"255\""), std::string::npos);
}

TEST_F(DaliAccessTest, AnUnreadableFileIsReportedAndKeptUntilOk) {
    write_text(devices_file, devices_xml);
    // The markup ends before its elements are closed, so parsing fails in the first line, while
    // the devices file beside it is intact.
    write_text(dali2_file, "<DALI2_Access><DALI2_Functions_Rules>");
    start();
    run([&](TFDALI_Access* w) {
        // Events are run before the messages are counted, so that a warning raised just after the
        // dialog opens is included.
        QApplication::processEvents();
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, 'W');
        EXPECT_TRUE(prompter.shown[0].text.starts_with(main->state().text(4967)));
        EXPECT_NE(prompter.shown[0].text.find("DALI2_Access.xml: line 1, column"),
                  std::string::npos);
        // The table that could not be read starts empty, without keeping the devices from being
        // loaded.
        EXPECT_EQ(w->model().dali2.function_count(), 0);
        EXPECT_EQ(w->model().devices.grid().text(3, dev::Enable), "Y") << "the other file loads";
    });
    // Closing without OK leaves the damaged text exactly as it was, so it can still be repaired by
    // hand.
    EXPECT_EQ(read_text(dali2_file), "<DALI2_Access><DALI2_Functions_Rules>");
}

// The DALI-2 file is found by its root's name. Under another root its rules are not read:
// the window says so when it opens, and OK replaces the file only once the installer agrees.
TEST_F(DaliAccessTest, AFileUnderAnotherRootIsNamedAndReplacedOnlyWhenTheInstallerAgrees) {
    std::string odd = dali2_xml;
    odd.replace(odd.find("<DALI2_Access>"), 14, "<dali2_access>");
    odd.replace(odd.find("</DALI2_Access>"), 15, "</dali2_access>");
    write_text(devices_file, devices_xml);
    write_text(dali2_file, odd);
    const ScriptedPrompter::Shown question{
        'q', "DALI2_Access.xml has the root element \"dali2_access\", not DALI2_Access, so its "
             "rules and functions were not read. Replace it with the Set Access and Functions "
             "tables as shown? No keeps the file and goes back to the window."};
    start();
    const int kept = run([&](TFDALI_Access* w) {
        QApplication::processEvents();
        EXPECT_EQ(prompter.shown,
                  (std::vector<ScriptedPrompter::Shown>{
                      {'W', "DALI2_Access.xml is not read: its root element is \"dali2_access\", "
                            "not DALI2_Access. The Set Access and Functions tables start empty; OK "
                            "asks before it replaces the file, and Cancel keeps it."}}));
        EXPECT_EQ(w->model().dali2.rule_count(), 0);
        EXPECT_EQ(w->model().dali2.function_count(), 0);
        EXPECT_EQ(w->model().devices.grid().text(3, dev::Enable), "Y") << "the other file loads";
        prompter.shown.clear();
        QTest::mouseClick(button(w, "Btn_OK"), Qt::LeftButton); // No
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(prompter.shown, std::vector<ScriptedPrompter::Shown>{question});
    });
    EXPECT_EQ(kept, QDialog::Rejected);
    EXPECT_EQ(read_text(dali2_file), odd);
    EXPECT_EQ(read_text(devices_file), devices_xml) << "the two files are replaced together";

    prompter.shown.clear();
    const int replaced = run([&](TFDALI_Access* w) {
        QApplication::processEvents();
        prompter.shown.clear();
        prompter.answers = {true};
        QTest::mouseClick(button(w, "Btn_OK"), Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(replaced, QDialog::Accepted);
    EXPECT_EQ(prompter.shown, std::vector<ScriptedPrompter::Shown>{question});
    EXPECT_TRUE(read_text(dali2_file).starts_with("<DALI2_Access>"));

    // Read by its root now: the next OK asks nothing.
    prompter.shown.clear();
    EXPECT_EQ(run([&](TFDALI_Access* w) {
                  QApplication::processEvents();
                  QTest::mouseClick(button(w, "Btn_OK"), Qt::LeftButton);
              }),
              QDialog::Accepted);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(DaliAccessTest, RowButtonsActOnTheShownTableWithTheirOwnCopyMark) {
    write_files();
    start();
    run([&](TFDALI_Access* w) {
        const core::Grid& rules = w->model().dali2.rules();
        show_tab(w, TFDALI_Access::TS_Functions);
        w->view(Dali2Table::functions)->set_current_cell(1, fun::Function);
        button(w, "Btn_CopyRow")->click();
        show_tab(w, TFDALI_Access::TS_SetAccess);
        w->view(Dali2Table::rules)->set_current_cell(2, rule::DeviceSensor);
        button(w, "Btn_PasteRow")->click();
        w->view(Dali2Table::rules)->set_current_cell(1, rule::DeviceSensor);
        button(w, "Btn_CopyRow")->click();
        EXPECT_EQ(main->state().Row_Clipboard.texts.size(),
                  static_cast<std::size_t>(rule::count - 1));
        show_tab(w, TFDALI_Access::TS_Functions);
        w->view(Dali2Table::functions)->set_current_cell(2, fun::Function);
        button(w, "Btn_PasteRow")->click();
        EXPECT_EQ(prompter.shown, errors({1102, 1101}));

        prompter.shown.clear();
        prompter.answers = {true};
        show_tab(w, TFDALI_Access::TS_SetAccess);
        w->view(Dali2Table::rules)->set_current_cell(1, rule::DeviceSensor);
        button(w, "Btn_InsRow")->click();
        EXPECT_TRUE(rules.cell(1, rule::Enable).checked);
        EXPECT_EQ(rules.text(2, rule::Mnemonic), "button");
        button(w, "Btn_DelRow")->click();
        EXPECT_EQ(rules.text(1, rule::Mnemonic), "button");
        EXPECT_FALSE(rules.cell(1, rule::Enable).checked);
        EXPECT_EQ(w->view(Dali2Table::rules)
                      ->model()
                      ->data(w->view(Dali2Table::rules)->model()->index(0, 11))
                      .toString(),
                  "button")
            << "the table shows the change";
        EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                      {'Q', "Are you sure to delete the Row number 1"}}));
    });
}

TEST_F(DaliAccessTest, EnterJumpOnTheDali2TablesAndTheLanguageChange) {
    fs::create_directories(app / "LANGUAGE");
    // Just three texts are translated; the others have to keep their default wording, which the
    // check on device 2 relies on.
    write_text(app / "LANGUAGE" / "Deutsch.lng",
               "STR4500 = DALI Zugriff\nSTR4511 = DALI Geraet 1\nSTR4915 = Regel an/aus\n");
    start();
    main->state().enable_jump_field_tables = true;
    run([&](TFDALI_Access* w) {
        // Presses Enter in a cell and returns the grid column that is current afterwards. The view
        // column is converted first, so that it can be compared with the column names of the grid.
        const auto enter = [](ui::GridView* v, int row, int col) {
            v->set_current_cell(row, col);
            QTest::keyClick(v, Qt::Key_Return);
            return v->grid_model()->grid_column(v->currentIndex().column());
        };
        show_tab(w, TFDALI_Access::TS_SetAccess);
        // With the jump switched on, Enter moves from Type to ChannelNumber in the rules; in the
        // device table the same key stays in its column.
        EXPECT_EQ(enter(w->view(Dali2Table::rules), 1, rule::Type), int(rule::ChannelNumber));
        show_tab(w, TFDALI_Access::TS_Device);
        EXPECT_EQ(enter(w->device_view(), 1, dev::MinMaxValue), int(dev::MinMaxValue));
    });

    std::string name = "Deutsch";
    // The text table has to be filled before Change_Language(), which passes the new texts on to
    // the windows. The dialog is closed by now and is still updated.
    core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
    main->Change_Language();
    EXPECT_EQ(window()->windowTitle(), "DALI Zugriff");
    QAbstractItemModel* d = window()->device_view()->model();
    EXPECT_EQ(d->data(d->index(1, 0)).toString(), "DALI Geraet 1");
    EXPECT_EQ(d->data(d->index(2, 0)).toString(), "DALI ID Device 2");
    EXPECT_EQ(window()
                  ->view(Dali2Table::rules)
                  ->model()
                  ->headerData(0, Qt::Horizontal, Qt::ToolTipRole)
                  .toString(),
              "Regel an/aus");
}

TEST_F(DaliAccessTest, AnInsertedFunctionRowKeepsTheRulesOnTheirFunctionAndOkAsksAboutTheGap) {
    write_files();
    start();
    run([&](TFDALI_Access* w) {
        show_tab(w, TFDALI_Access::TS_Functions);
        ui::GridView* functions = w->view(Dali2Table::functions);
        functions->set_current_cell(1, fun::Mnemonic);
        // The empty row goes in above "hall", which becomes function 2. The rule that points to it
        // is rewritten from "1 - hall" to "2 - hall", and the status line counts that as 1
        // renumbered.
        QTest::mouseClick(button(w, "Btn_InsRow"), Qt::LeftButton);
        // The rule ran "1 - hall", which is now function 2.
        EXPECT_EQ(w->model().dali2.rules().text(1, rule::Function), "2 - hall");
        EXPECT_EQ(w->findChild<QLabel*>("L_Status")->text(),
                  "References to functions: 1 renumbered, 0 emptied because their function was "
                  "deleted");

        // The inserted row is empty, so the list would end above "hall": OK asks first.
        QTest::mouseClick(button(w, "Btn_OK"), Qt::LeftButton);
        // No answer is scripted for this question, and the dialog stays open without saving.
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, 'q');
        EXPECT_TRUE(prompter.shown[0].text.starts_with("Functions: row 1 is empty"))
            << prompter.shown[0].text;
        EXPECT_EQ(w->findChild<QTabWidget*>("PC_DALI")->currentIndex(),
                  TFDALI_Access::TS_Functions);
        // The cursor was in the Mnemonic column; it now stands in the Function cell of row 1, the
        // row that the question is about.
        EXPECT_EQ(functions->currentIndex(), functions->grid_model()->index_of(1, fun::Function));
    });
    // The renumbered rule existed only in the dialog, so the file still holds "1 - hall".
    EXPECT_EQ(read_text(dali2_file), dali2_xml);
}

} // namespace
} // namespace corvane::test
