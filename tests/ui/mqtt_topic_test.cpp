// The MQTT topic window and the template editor, driven as the user drives them.

#include "shell_fixture.h"

#include "core/common/file_io.h"
#include "core/mqtt/mqtt_topics.h"
#include "core/text/language_file.h"
#include "ui/common/grid_view.h"
#include "ui/mqtt/mqtt_set_topic.h"
#include "ui/mqtt/topic_template.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
namespace pub = core::pub_col;
namespace sub = core::sub_col;
using core::TopicTable;

// Publish row 1 carries a DataType, which has no column in the table, and the subscribe row leaves
// out FormatHex, so loading has both a field to carry along and one to fill in. Tests also compare
// the file with this text byte for byte to prove that nothing was written.
const char* const two_topics =
    "<MQTT_Set_Topic><MQTT_Publish>"
    "<row Topic=\"hall/1\" Retained=\"Y\" QoS=\"1\" DataType=\"INT\" Template=\"$VALUE$\" "
    "OnTimer=\"N\" Channel=\"3\" Mnemonic=\"first\"/>"
    "<row Topic=\"hall/2\" Retained=\"N\" QoS=\"0\" Template=\"\" Channel=\"All\" "
    "Mnemonic=\"second\"/>"
    "</MQTT_Publish><MQTT_Subscribe><row Topic=\"cmd/#\" QoS=\"2\" "
    "Mnemonic=\"in\"/></MQTT_Subscribe>"
    "</MQTT_Set_Topic>";

// Drives the topic window through the main window's button against a project P made for each test.
// Rows and columns passed to the helpers are grid numbers that start at 1, while the Qt models
// behind the views count from 0: grid row 1 is model row 0.
class MqttTopicTest : public ShellTest {
protected:
    // Declared before file, which is built from it; members are initialised in declaration order.
    fs::path project = app / "PROJECTS" / "P";
    fs::path file = project / "MQTT_Set_Topic.xml";

    // Stops short of start(), so each test can first put its topic file or language file in place.
    // The settings name P as the last project, and so the window works on P without a project
    // being opened by hand.
    void SetUp() override {
        fs::create_directories(project);
        write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
    }

    // By name: the windows declare no meta-object of their own, so a search by class would
    // stop at the first dialog.
    ui::TFMQTT_Set_Topic* window() const {
        return dynamic_cast<ui::TFMQTT_Set_Topic*>(main->findChild<QDialog*>("FMQTT_Set_Topic"));
    }
    ui::TFTopicTemplate* editor() const {
        return dynamic_cast<ui::TFTopicTemplate*>(main->findChild<QDialog*>("FTopicTemplate"));
    }

    // Opens the dialog, runs act in it and returns how the dialog ended.
    int run(const std::function<void(ui::TFMQTT_Set_Topic*)>& act) {
        // The handler must be in place before the click, because the click does not return until
        // the modal window has ended.
        when_modal([act](QDialog* d) {
            auto* w = dynamic_cast<ui::TFMQTT_Set_Topic*>(d);
            ASSERT_NE(w, nullptr);
            act(w);
            // If act already ended the window with OK or Cancel, that result stands. Otherwise the
            // window is ended here, or the click below would never return.
            if (w->isVisible()) w->done(QDialog::Rejected);
        });
        click("Btn_MQTT_Set_Topic");
        // The window is a child of the main window and outlives its showing, so its result can
        // still be read after it closed.
        return window()->result();
    }

    static ui::GridView* view(ui::TFMQTT_Set_Topic* w, TopicTable t) { return w->view(t); }
    static QPushButton* button(QWidget* w, const char* name) {
        return w->findChild<QPushButton*>(name);
    }
    // Reads the table behind the view, so text still in an open editor does not show here until it
    // is committed.
    static std::string cell(ui::TFMQTT_Set_Topic* w, TopicTable t, int row, int col) {
        return w->topics().grid(t).text(row, col);
    }
    // The tab is brought forward first, since the row buttons act on the table that is shown, not
    // on the one that last had a current cell.
    static void select(ui::TFMQTT_Set_Topic* w, TopicTable t, int row, int col) {
        w->findChild<QTabWidget*>("PC_MQTT")->setCurrentIndex(t == TopicTable::publish ? 0 : 1);
        view(w, t)->set_current_cell(row, col);
    }
    // Types into a text cell as the user does: the first key opens the editor, Enter commits.
    static void type_into(ui::TFMQTT_Set_Topic* w, TopicTable t, int row, int col,
                          const QString& text) {
        select(w, t, row, col);
        ui::GridView* v = view(w, t);
        // Opens the editor directly; indexWidget then finds it as the widget placed on the current
        // cell.
        v->edit(v->currentIndex());
        auto* line = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
        ASSERT_NE(line, nullptr);
        // The typed keys replace the old content instead of being added to it.
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents(); // the editor commits on its next event
    }
    // A double-click as the window system delivers it: press, release, press, double-click,
    // release (a double-click sent straight to a widget skips the presses).
    static void double_click(QWidget* widget, QPoint pos) {
        QWidget* top = widget->window();
        // The events go to the native window, so the position has to be mapped from the widget to
        // its top-level window. That window must have been shown, as it has no handle before.
        QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, pos));
    }
    // The result is in viewport coordinates, so clicks at it must go to the view's viewport and
    // not to the view itself.
    static QPoint cell_centre(ui::GridView* v, int row, int col) {
        return v->visualRect(v->grid_model()->index_of(row, col)).center();
    }
};

// Checks a plain opening: texts, column layout and cell contents come from the file, and closing
// without an edit asks nothing.
TEST_F(MqttTopicTest, ShowsTheFileWithItsTextsAndColumns) {
    write_text(file, two_topics);
    start();
    const int result = run([&](ui::TFMQTT_Set_Topic* w) {
        EXPECT_EQ(w->windowTitle(), "Set MQTT Topics");
        EXPECT_EQ(w->size(), QSize(1100, 337));
        EXPECT_EQ(w->findChild<QLabel*>("L_SW_Code")->text(), "CX30512");
        auto* tabs = w->findChild<QTabWidget*>("PC_MQTT");
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(tabs->tabText(0), "MQTT Publish");
        EXPECT_EQ(tabs->tabText(1), "MQTT Subscribe");
        EXPECT_EQ(button(w, "Btn_PasteRow")->text(), "Paste Row");
        EXPECT_EQ(button(w, "Btn_PasteRow")->toolTip(),
                  "Paste the Copied Fields in the Selected Row");

        ui::GridView* p = view(w, TopicTable::publish);
        QAbstractItemModel* m = p->model();
        QStringList headers;
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        // Ten columns, though a row holds more fields: DataType is loaded and saved but has no
        // column.
        EXPECT_EQ(headers, QStringList({"Topic", "Retained", "QoS", "Template", "OnChange", "OnCMD",
                                        "OnTimer", "Time(ms)", "Channel", "Mnemonic"}));
        EXPECT_EQ(m->headerData(8, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  "Select the DALI Channel for the Topic");
        EXPECT_EQ(p->columnWidth(0), 300);
        EXPECT_EQ(p->columnWidth(9), 170);
        EXPECT_EQ(p->verticalHeader()->width(), 40);
        // The table offers 100 rows however few the file fills, here two. The header of model row
        // 99 therefore reads 100.
        EXPECT_EQ(m->rowCount(), 100);
        EXPECT_EQ(m->headerData(99, Qt::Vertical).toString(), "100");
        EXPECT_EQ(m->data(m->index(0, 0)).toString(), "hall/1");
        // A Y or N field appears as a check box, so its value is found under the check state role
        // and not in the display text.
        EXPECT_EQ(m->data(m->index(0, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(m->data(m->index(1, 8)).toString(), "All");

        ui::GridView* s = view(w, TopicTable::subscribe);
        EXPECT_EQ(s->model()->columnCount(), 3);
        EXPECT_EQ(s->model()->rowCount(), 1);
        EXPECT_EQ(s->model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  "Description of MQTT Topic");
        EXPECT_EQ(s->columnWidth(2), 220);
        EXPECT_EQ(cell(w, TopicTable::subscribe, 1, sub::Topic), "cmd/#");
        // The file has no FormatHex for this row; loading fills in N.
        EXPECT_EQ(cell(w, TopicTable::subscribe, 1, sub::FormatHex), "N");
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(prompter.shown.empty());
}

// Goes through both ways out of the window: Cancel must leave the file untouched, and OK must
// store typed, ticked and chosen values together with the fields that have no column.
TEST_F(MqttTopicTest, OkWritesTheEditsAndCancelWritesNothing) {
    write_text(file, two_topics);
    start();
    // Cancel after edits: the file stays, and the next showing has the file's content again.
    run([&](ui::TFMQTT_Set_Topic* w) {
        type_into(w, TopicTable::publish, 1, pub::Topic, "changed");
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "changed");
        // The answer has to be scripted before the click, because the question is asked and
        // answered inside it.
        prompter.answers = {true}; // discard the edit
        button(w, "Btn_Cancel")->click();
    });
    EXPECT_EQ(read_text(file), two_topics);
    EXPECT_EQ(prompter.shown.size(), 1u) << "Cancel asked before it threw the edit away";
    prompter.shown.clear();

    const int result = run([&](ui::TFMQTT_Set_Topic* w) {
        // The same window object is shown again, so the old text here proves that each opening
        // reads the file anew.
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "hall/1");
        // Row 3 directly follows the two rows of the file. A gap would make OK ask about the rows
        // below it.
        type_into(w, TopicTable::publish, 3, pub::Topic, "hall/3");
        ui::GridView* p = view(w, TopicTable::publish);
        // A check cell ticks on a click; a list cell takes a choice from its list.
        QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, cell_centre(p, 3, pub::OnChange));
        select(w, TopicTable::publish, 3, pub::Channel);
        p->edit(p->currentIndex());
        auto* channel = qobject_cast<QComboBox*>(p->indexWidget(p->currentIndex()));
        ASSERT_NE(channel, nullptr);
        // The count is 64 entries, then All at index 64, then 256 TAB entries from 65 to 320: 64 +
        // 1 + 256 = 321. Index 65, chosen below, is therefore TAB001.
        EXPECT_EQ(channel->count(), 321);
        EXPECT_EQ(channel->itemText(64), "All");
        EXPECT_EQ(channel->itemText(320), "TAB256");
        channel->setCurrentIndex(65);
        // Setting the index from code does not emit activated, which Qt sends only for a user's
        // choice, so the test emits it to complete the choice.
        emit channel->activated(65);
        select(w, TopicTable::publish, 3, pub::QoS);
        p->edit(p->currentIndex());
        auto* qos = qobject_cast<QComboBox*>(p->indexWidget(p->currentIndex()));
        ASSERT_NE(qos, nullptr);
        qos->setCurrentIndex(2);
        emit qos->activated(2);
        // A typed text still in its editor counts when OK is pressed.
        select(w, TopicTable::subscribe, 1, sub::Mnemonic);
        ui::GridView* s = view(w, TopicTable::subscribe);
        s->edit(s->currentIndex());
        // The text is placed in the editor with no Enter after it, so the table does not hold it
        // yet when OK is clicked.
        qobject_cast<QLineEdit*>(s->indexWidget(s->currentIndex()))
            ->setText("typed, not committed");
        button(w, "Btn_OK")->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(prompter.shown.empty());

    core::MqttTopics saved;
    // A fresh object loads the file, so the checks below see what was really written and not what
    // the window still holds in memory.
    ASSERT_TRUE(saved.load(file));
    EXPECT_EQ(saved.publish().text(2, pub::Mnemonic), "second");
    EXPECT_EQ(saved.publish().text(1, pub::DataType), "INT") << "carried fields are kept";
    EXPECT_EQ(saved.publish().text(3, pub::Topic), "hall/3");
    EXPECT_EQ(saved.publish().text(3, pub::OnChange), "Y");
    EXPECT_EQ(saved.publish().text(3, pub::Channel), "TAB001");
    EXPECT_EQ(saved.publish().text(3, pub::QoS), "2");
    EXPECT_EQ(saved.subscribe().text(1, sub::Mnemonic), "typed, not committed");
    EXPECT_NE(read_text(file).find("<!--SW_VERSION = 1.305-->"), std::string::npos);
}

// Two reasons for OK to fail, one after the other in the same showing. Each must give one message,
// keep the window open with its edits and leave the file as it was.
TEST_F(MqttTopicTest, OkRefusesARowWithoutQoSAndReportsAFailedWrite) {
    write_text(file, two_topics);
    start();
    run([&](ui::TFMQTT_Set_Topic* w) {
        type_into(w, TopicTable::publish, 3, pub::Topic, "no qos");
        // With topic and channel filled in, the missing QoS is the one thing left to report.
        w->topics().publish().set_text(3, pub::Channel, "1");
        button(w, "Btn_OK")->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                      {'E', "Error row 3!! [MQTT Publish] QoS must be selected"}}));

        prompter.shown.clear();
        w->topics().publish().set_text(3, pub::QoS, "0");
        // Makes the write fail at its rename step, the point where the new content would take the
        // place of the old file.
        core::set_write_fault_hook(
            [](core::WriteStep step, const fs::path&) { return step == core::WriteStep::rename; });
        button(w, "Btn_OK")->click();
        // The hook is not tied to this window and would make later writes fail too. It is removed
        // before the checks, because a failed ASSERT leaves the lambda early.
        core::set_write_fault_hook({});
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_TRUE(prompter.shown[0].text.starts_with("Error! The MQTT Topics cannot be saved: "))
            << prompter.shown[0].text;
    });
    EXPECT_EQ(read_text(file), two_topics);
}

// The XML ends inside an open element. The window must still open, with an empty table and one
// error that names the file, and must not replace the damaged file just by being opened and
// closed.
TEST_F(MqttTopicTest, AnUnreadableFileIsReportedAndKeptUntilOk) {
    write_text(file, "<MQTT_Set_Topic><MQTT_Publish>");
    start();
    run([&](ui::TFMQTT_Set_Topic* w) {
        // Runs pending events first, so a report posted while the window opened has been made
        // before it is counted.
        QApplication::processEvents();
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, 'E');
        EXPECT_TRUE(prompter.shown[0].text.starts_with(main->state().text(5002)));
        EXPECT_NE(prompter.shown[0].text.find("MQTT_Set_Topic.xml"), std::string::npos);
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "");
    });
    EXPECT_EQ(read_text(file), "<MQTT_Set_Topic><MQTT_Publish>");
}

TEST_F(MqttTopicTest, ASpecialFileInPlaceOfTheTopicsIsReportedNotRead) {
    start();
    // The program starts once. Each pass puts another kind of file at the same path and opens the
    // window again, which works because every opening loads anew. The shown messages are cleared
    // per pass, or the count of one would fail from the second on.
    for (const SpecialFileCase& c : special_file_cases) {
        SCOPED_TRACE(c.what);
        make_special_file(c.kind, file, core::max_text_file_size);
        prompter.shown.clear();
        run([&](ui::TFMQTT_Set_Topic* w) {
            QApplication::processEvents();
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].kind, 'E');
            EXPECT_NE(prompter.shown[0].text.find(c.reason), std::string::npos);
            EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "");
        });
    }
}

// The steps build on each other: each one relies on the rows, the selection and the copied row
// left by the one before.
TEST_F(MqttTopicTest, RowButtonsActOnTheShownTable) {
    write_text(file, two_topics);
    start();
    run([&](ui::TFMQTT_Set_Topic* w) {
        // Delete asks first; No keeps the row.
        prompter.answers = {false, true};
        select(w, TopicTable::publish, 1, pub::Topic);
        button(w, "Btn_DelRow")->click();
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "hall/1");
        // The second click uses up the second scripted answer, Yes. Row 1 goes and hall/2 moves up
        // into its place.
        button(w, "Btn_DelRow")->click();
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "hall/2");
        // Reads through the view's model as well, since the table could be right while the view
        // still shows the old row.
        EXPECT_EQ(view(w, TopicTable::publish)
                      ->model()
                      ->data(view(w, TopicTable::publish)->model()->index(0, 0))
                      .toString(),
                  "hall/2")
            << "the table shows the change";
        EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                      {'Q', "Are you sure to delete the Row number 1"},
                                      {'Q', "Are you sure to delete the Row number 1"}}));

        // The new row goes in at the selected row 1 and pushes hall/2 down to row 2.
        button(w, "Btn_InsRow")->click();
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "");
        EXPECT_EQ(cell(w, TopicTable::publish, 2, pub::Topic), "hall/2");

        // Copy on the publish tab, paste on the subscribe tab: refused.
        prompter.shown.clear();
        select(w, TopicTable::publish, 2, pub::Topic);
        button(w, "Btn_CopyRow")->click();
        // A copied publish row has 16 texts, more than the ten columns shown, so fields without a
        // column travel with it. The first is the topic.
        EXPECT_EQ(main->state().Row_Clipboard.texts.size(), 16u);
        EXPECT_EQ(main->state().Row_Clipboard.texts[0], "hall/2");
        select(w, TopicTable::subscribe, 1, sub::Topic);
        button(w, "Btn_PasteRow")->click();
        // A row can be pasted only into the table it was copied from; the two tables have
        // different fields.
        EXPECT_EQ(prompter.shown, errors({1102}));

        // Pasted over an empty row without a question, over a used one after Yes.
        prompter.shown.clear();
        prompter.answers = {true};
        select(w, TopicTable::publish, 1, pub::Topic);
        button(w, "Btn_PasteRow")->click();
        select(w, TopicTable::publish, 2, pub::Topic);
        button(w, "Btn_PasteRow")->click();
        // Two pastes but one question: row 1 was empty, and row 2 held hall/2.
        EXPECT_EQ(prompter.shown,
                  (std::vector<ScriptedPrompter::Shown>{{'Q', main->state().text(1100)}}));
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Mnemonic), "second");

        // A copy on the subscribe tab clears the publish mark.
        prompter.shown.clear();
        // Publish row 2 is still selected, so this sets the publish mark again. The copy on the
        // subscribe tab must then take it away.
        button(w, "Btn_CopyRow")->click();
        select(w, TopicTable::subscribe, 1, sub::Topic);
        button(w, "Btn_CopyRow")->click();
        select(w, TopicTable::publish, 3, pub::Topic);
        button(w, "Btn_PasteRow")->click();
        EXPECT_EQ(prompter.shown, errors({1102}));
    });

    // The clipboard lives for the run, for any window; the marks of this one start cleared.
    EXPECT_EQ(main->state().Row_Clipboard.texts.size(), 13u);
    prompter.shown.clear();
    run([&](ui::TFMQTT_Set_Topic* w) {
        select(w, TopicTable::subscribe, 1, sub::Topic);
        // The clipboard still holds a subscribe row and the subscribe table is shown, yet the
        // paste is refused: reopening the window cleared the mark that a copy sets.
        button(w, "Btn_PasteRow")->click();
    });
    EXPECT_EQ(prompter.shown, errors({1102}));
}

// A click on a row number makes that row the one the row buttons act on, in both tables.
TEST_F(MqttTopicTest, ARowNumberClickedIsTheRowTheButtonsActOn) {
    write_text(file, two_topics);
    start();
    run([&](ui::TFMQTT_Set_Topic* w) {
        const auto click_number = [](ui::GridView* v, int grid_row) {
            QHeaderView* numbers = v->verticalHeader();
            const QPoint at(numbers->width() / 2, numbers->sectionViewportPosition(grid_row - 1) +
                                                      numbers->sectionSize(grid_row - 1) / 2);
            QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, at);
        };
        ui::GridView* p = view(w, TopicTable::publish);
        QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, cell_centre(p, 1, pub::Mnemonic));
        click_number(p, 2);
        EXPECT_EQ(p->current_grid_row(), 2);
        EXPECT_TRUE(p->selectionModel()->isRowSelected(1, {}));
        prompter.answers = {true};
        button(w, "Btn_DelRow")->click();
        EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                      {'Q', "Are you sure to delete the Row number 2"}}));
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "hall/1");
        EXPECT_EQ(cell(w, TopicTable::publish, 2, pub::Topic), "");

        w->findChild<QTabWidget*>("PC_MQTT")->setCurrentIndex(1);
        ui::GridView* s = view(w, TopicTable::subscribe);
        click_number(s, 1);
        EXPECT_EQ(s->current_grid_row(), 1);
        button(w, "Btn_CopyRow")->click();
        EXPECT_EQ(main->state().Row_Clipboard.texts.front(), "cmd/#");
    });
}

// Ctrl+Enter opens the template editor from a Template cell, also from its inline editor,
// whose typed text the template editor then starts with.
TEST_F(MqttTopicTest, CtrlEnterOpensTheTemplateEditor) {
    write_text(file, two_topics);
    start();
    run([&](ui::TFMQTT_Set_Topic* w) {
        ui::GridView* p = view(w, TopicTable::publish);
        QWindow* window = w->windowHandle();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(window, Qt::LeftButton, {},
                          p->viewport()->mapTo(w, cell_centre(p, 1, pub::Template)));
        QString shown;
        const auto answer = [&](const char* typed) {
            when_modal(
                [&shown, typed](QDialog* d) {
                    auto* text = d->findChild<QPlainTextEdit*>("RE_TopicTemplate");
                    ASSERT_NE(text, nullptr);
                    shown = text->toPlainText();
                    text->setPlainText(typed);
                    d->findChild<QPushButton*>("Btn_OK")->click();
                },
                "FTopicTemplate");
        };
        answer("{\"v\": $VALUE$}");
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(shown, "$VALUE$");
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Template), "{\"v\": $VALUE$}");

        answer("$VALUE$");
        QTest::keyClick(window, Qt::Key_F2);
        QTest::keyClick(window, 'x');
        QTest::keyClick(window, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(shown, "{\"v\": $VALUE$}x");
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Template), "$VALUE$");
        EXPECT_EQ(p->indexWidget(p->currentIndex()), nullptr) << "the inline editor is closed";

        // Other cells have no such action: Ctrl+Enter opens nothing.
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(QApplication::activeModalWidget(), w);
    });
}

// Follows a template of several lines from the editor to the cell, to the file and back, with its
// line breaks kept.
TEST_F(MqttTopicTest, TemplateEditorRoundTrip) {
    write_text(file, two_topics);
    start();
    run([&](ui::TFMQTT_Set_Topic* w) {
        ui::GridView* p = view(w, TopicTable::publish);
        const auto double_click_template =
            [&](const std::function<void(ui::TFTopicTemplate*)>& act) {
                // Prepared before the double-click, which opens the editor as a second modal
                // window on top of the topic window.
                when_modal([act](QDialog* d) { act(dynamic_cast<ui::TFTopicTemplate*>(d)); });
                double_click(p->viewport(), cell_centre(p, 1, pub::Template));
            };

        // Typed on three lines: one text with CR LF between the lines. The cell is already
        // selected, so the first click of the double-click would also start an edit in place.
        p->set_current_cell(1, pub::Template);
        double_click_template([](ui::TFTopicTemplate* t) {
            // Waits past the double-click time while the editor is open, so an in-place edit
            // delayed by the first click would have started by now.
            QTest::qWait(QApplication::doubleClickInterval() + 100);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->windowTitle(), "Set Template");
            EXPECT_EQ(t->findChild<QLabel*>("L_Title")->text(), "Set Template");
            auto* text = t->findChild<QPlainTextEdit*>("RE_TopicTemplate");
            EXPECT_EQ(text->toPlainText(), "$VALUE$");
            text->clear();
            QTest::keyClicks(text, "{\"v\":");
            QTest::keyClick(text, Qt::Key_Return);
            QTest::keyClicks(text, " $VALUE$ ");
            QTest::keyClick(text, Qt::Key_Return);
            QTest::keyClicks(text, "}");
            t->findChild<QPushButton*>("Btn_OK")->click();
        });
        // An in-place editor left open would hold the old $VALUE$, and committing it would
        // overwrite the new template. The check below shows that this does not happen.
        p->commit_edit();
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Template), "{\"v\":\r\n $VALUE$ \r\n}");

        // Cancel, or the close box, leaves the cell as it was.
        double_click_template([this](ui::TFTopicTemplate* t) {
            auto* text = t->findChild<QPlainTextEdit*>("RE_TopicTemplate");
            // The cell holds CR LF, but the text box gives each line break back as a single LF.
            EXPECT_EQ(text->toPlainText(), "{\"v\":\n $VALUE$ \n}");
            text->setPlainText("lost");
            prompter.answers = {true}; // discard the edit
            t->findChild<QPushButton*>("Btn_Cancel")->click();
        });
        // Closing the editor asks the same question as Cancel, so it needs its own scripted
        // answer.
        double_click_template([this](ui::TFTopicTemplate* t) {
            t->findChild<QPlainTextEdit*>("RE_TopicTemplate")->setPlainText("lost");
            prompter.answers = {true};
            t->close();
        });
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Template), "{\"v\":\r\n $VALUE$ \r\n}");

        // Other columns edit in place.
        double_click(p->viewport(), cell_centre(p, 1, pub::Mnemonic));
        EXPECT_NE(qobject_cast<QLineEdit*>(p->indexWidget(p->currentIndex())), nullptr);
        p->commit_edit();
        button(w, "Btn_OK")->click();
    });
    // The line break is written as character references. An XML parser turns a plain line break
    // inside an attribute into a space, so the template would come back on one line.
    EXPECT_NE(read_text(file).find("Template=\"{&quot;v&quot;:&#13;&#10; $VALUE$ &#13;&#10;}\""),
              std::string::npos)
        << read_text(file);
    run([&](ui::TFMQTT_Set_Topic* w) {
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Template), "{\"v\":\r\n $VALUE$ \r\n}");
    });
}

// Both options are changed while the window is open, and the very next key or double-click must
// follow them.
TEST_F(MqttTopicTest, EnterJumpAndHeaderFitFollowTheirOptions) {
    start();
    core::AppState& state = main->state();
    run([&](ui::TFMQTT_Set_Topic* w) {
        ui::GridView* p = view(w, TopicTable::publish);
        QHeaderView* header = p->horizontalHeader();
        // Returns where the selection ends up after Enter, translated from the view's index back
        // to grid numbers.
        const auto enter_from = [&](int row, int col) {
            p->set_current_cell(row, col);
            QTest::keyClick(p, Qt::Key_Return);
            const QModelIndex at = p->currentIndex();
            return std::pair(p->grid_model()->grid_row(at),
                             p->grid_model()->grid_column(at.column()));
        };
        const auto double_click_header = [&](int col) {
            // Fields without a column make grid and view columns differ, so the number is
            // translated before the header is asked for a position.
            const int v = p->grid_model()->view_column(col);
            const QPoint centre(header->sectionViewportPosition(v) + header->sectionSize(v) / 2,
                                header->height() / 2);
            double_click(header->viewport(), centre);
        };

        state.enable_jump_field_tables = false;
        state.Double_Click_Auto_Size = false;
        // With the jump off, Enter stays on its cell.
        EXPECT_EQ(enter_from(1, pub::Topic), std::pair(1, int(pub::Topic)));
        double_click_header(pub::Topic);
        EXPECT_EQ(p->columnWidth(0), 300);

        state.enable_jump_field_tables = true;
        EXPECT_EQ(enter_from(1, pub::Topic), std::pair(1, int(pub::Retained)));
        // Mnemonic is the last column shown, so Enter goes on to the first column of the next row.
        // From row 100, the last, it wraps round to row 1.
        EXPECT_EQ(enter_from(1, pub::Mnemonic), std::pair(2, int(pub::Topic)));
        EXPECT_EQ(enter_from(100, pub::Mnemonic), std::pair(1, int(pub::Topic)));
        // Enter in an open editor commits it and moves on.
        type_into(w, TopicTable::publish, 1, pub::Topic, "x");
        EXPECT_EQ(cell(w, TopicTable::publish, 1, pub::Topic), "x");
        EXPECT_EQ(p->grid_model()->grid_column(p->currentIndex().column()), int(pub::Retained));
        EXPECT_TRUE(w->isVisible()) << "Enter does not reach the dialog's buttons";

        state.Double_Click_Auto_Size = true;
        double_click_header(pub::Topic);
        // The longest text left in the column is short, so fitting it to its content makes it
        // narrower than the 300 px it starts with.
        EXPECT_LT(p->columnWidth(0), 300);
    });
}

TEST_F(MqttTopicTest, LanguageChangeReachesTheTopicWindowButNotTheTemplateEditor) {
    fs::create_directories(app / "LANGUAGE");
    write_text(
        app / "LANGUAGE" / "Deutsch.lng",
        "STR700 = MQTT Themen\nSTR715 = Thema\nSTR1701 = Vorlage\nSTR1704 = Schluesselwoerter\n"
        "STR1773 = DALI Wert\n");
    start();
    std::string name = "Deutsch";
    // Loads the new texts into the table only. The windows take them over in the Change_Language
    // call that follows.
    core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
    main->Change_Language();
    // Checked without opening the window: the change reaches it while it is hidden.
    EXPECT_EQ(window()->windowTitle(), "MQTT Themen");
    EXPECT_EQ(
        view(window(), TopicTable::publish)->model()->headerData(0, Qt::Horizontal).toString(),
        "Thema");

    ui::TFTopicTemplate* t = editor();
    EXPECT_EQ(t->findChild<QLabel*>("L_List_Keywords")->text(), "List of keywords");
    when_modal([](QDialog* d) { d->reject(); });
    // Opening the editor refreshes its title and its legend, but the label above the list keeps
    // its text even then.
    t->exec();
    EXPECT_EQ(t->windowTitle(), "Vorlage");
    EXPECT_EQ(t->findChild<QLabel*>("L_List_Keywords")->text(), "List of keywords");
    const core::Grid& legend = t->keywords();
    EXPECT_EQ(legend.text(14, 1), "$VALUE$");
    // Comes from STR1773 of the new language. Row 0 holds the column titles, and its text is not
    // in the language file, so it stays English.
    EXPECT_EQ(legend.text(14, 2), "DALI Wert");
    EXPECT_EQ(legend.text(15, 1), "$SENSOR$");
    EXPECT_EQ(legend.text(0, 2), "Description of Keyword");
}

TEST_F(MqttTopicTest, TemplateEditorPreviewsAndMarksAsTheInstallerTypes) {
    start();
    ui::TFTopicTemplate* t = editor();
    // This only sets up the handler. It runs inside exec at the end of the test, after
    // set_template has emptied the box.
    when_modal([&](QDialog* d) {
        auto* box = d->findChild<QPlainTextEdit*>("RE_TopicTemplate");
        // The legend's third column lists the samples the preview uses.
        EXPECT_EQ(t->keywords().text(1, 3), "12");
        EXPECT_EQ(t->keywords().text(0, 3), "Sample Value");

        box->setFocus();
        QTest::keyClicks(box, "{\"ch\": $CHANNEL$, \"v\": $VALUE$}");
        // Each known keyword is replaced by its sample: 12 for the channel, as in legend row 1,
        // and 254 for the value.
        EXPECT_EQ(t->preview_text(), "{\"ch\": 12, \"v\": 254}");
        EXPECT_EQ(t->findings_text(), "valid JSON");
        EXPECT_TRUE(t->marked_spans().empty());

        // A stray quote and an unknown keyword on a second line.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, "\"$LEVEL$");
        // The preview leaves an unknown keyword as typed and joins the lines without a break.
        EXPECT_EQ(t->preview_text(), "{\"ch\": 12, \"v\": 254}\"$LEVEL$");
        const QString findings = t->findings_text();
        EXPECT_TRUE(findings.contains("Not a keyword of the list: $LEVEL$ at line 2, column 2"))
            << findings.toStdString();
        // The string opened by the stray quote never closes: the parser stops at the end.
        EXPECT_TRUE(findings.contains("JSON error at line 2, column 9: "))
            << findings.toStdString();
        const std::vector<std::pair<int, int>> spans{{33, 7}, {39, 1}};
        EXPECT_EQ(t->marked_spans(), spans);

        box->setPlainText("a $ b");
        EXPECT_TRUE(t->findings_text().startsWith("Odd number of \"$\""));
        d->accept();
    });
    t->set_template("");
    t->exec();
}

// The first empty row ends the saved list. The test answers the question this raises both ways.
TEST_F(MqttTopicTest, OkAsksBeforeLeavingOutTypedRowsBelowAnEmptyRow) {
    start();
    // Row 1 left empty, a topic typed into row 2: OK asks, and going back keeps everything.
    run([&](ui::TFMQTT_Set_Topic* w) {
        type_into(w, TopicTable::publish, 2, pub::Topic, "hall/2");
        w->topics().publish().set_text(2, pub::Template, "$VALUE$");
        select(w, TopicTable::publish, 2, pub::Mnemonic);
        // Sends a real press and release, so the button can take the focus as it does for a user.
        // The focus check below then shows that it went back to the table.
        QTest::mouseClick(button(w, "Btn_OK"), Qt::LeftButton);
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, 'q') << "going back is the default answer";
        // The number in brackets names the row that would be lost, row 2; it is not a count, since
        // only one row is affected.
        EXPECT_EQ(prompter.shown[0].text,
                  "MQTT Publish: row 1 is empty and ends the list, so the rows below it that hold "
                  "data (2) will not be saved. Save without them? No goes back to the empty row.");
        ui::GridView* p = view(w, TopicTable::publish);
        // The selection moves from row 2 to the topic of the empty row, where the gap can be
        // filled.
        EXPECT_EQ(p->currentIndex(), p->grid_model()->index_of(1, pub::Topic));
        EXPECT_TRUE(p->hasFocus());
        EXPECT_EQ(cell(w, TopicTable::publish, 2, pub::Topic), "hall/2");
    });
    EXPECT_FALSE(fs::exists(file));

    // Saving without them is a deliberate answer: the file holds no publish row.
    prompter.shown.clear();
    prompter.answers = {true};
    const int result = run([&](ui::TFMQTT_Set_Topic* w) {
        // Typed again because the first showing ended without saving and there is no file to load
        // it from.
        type_into(w, TopicTable::publish, 2, pub::Topic, "hall/2");
        QTest::mouseClick(button(w, "Btn_OK"), Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(prompter.shown.size(), 1u);
    core::MqttTopics saved;
    ASSERT_TRUE(saved.load(file));
    // The file exists and loads, but row 1 was empty, so the publish list ended before it began.
    EXPECT_EQ(saved.publish_count(), 0);
}

} // namespace
} // namespace corvane::test
