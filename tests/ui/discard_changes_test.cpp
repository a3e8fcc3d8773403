// Cancel, Escape and the close box of the editing windows, driven with keys and clicks: edits
// are thrown away only after the installer agreed, and a window without edits closes at once.

#include "shell_fixture.h"

#include "ui/common/grid_view.h"
#include "ui/commsettings/pargen_window.h"
#include "ui/dali/dali_access.h"
#include "ui/mqtt/mqtt_set_topic.h"
#include "ui/mqtt/topic_template.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
namespace dev = core::dev_col;
namespace pub = core::pub_col;

const char* const topics_xml =
    "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"hall/1\" Retained=\"N\" QoS=\"0\" "
    "Template=\"$VALUE$\" Channel=\"1\" Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/>"
    "</MQTT_Set_Topic>";

// A window of the test: how it is opened, how the installer edits it and types the edit back,
// and the file its Cancel must leave alone.
struct EditingWindow {
    const char* name;
    const char* step; // the main window's step button; none for the template editor
    std::function<void(QDialog*)> edit;
    std::function<void(QDialog*)> edit_back;
    std::function<bool(QDialog*)> edited; // the edit is still there
    const char* file;                     // in the project folder; none for the template editor
};

class DiscardChangesTest : public ShellTest {
protected:
    fs::path project = app / "PROJECTS" / "P";

    void SetUp() override {
        fs::create_directories(project);
        write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
        write_text(project / "ParGen.xml", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
        write_text(project / "MQTT_Set_Topic.xml", topics_xml);
        write_text(project / "DALI_Access.xml",
                   "<DALI_Access><DALI_ID_DEVICE_2>1</DALI_ID_DEVICE_2></DALI_Access>");
    }

    // Opens the window as the installer does and runs act in it, focused; a window act leaves
    // open is closed without a question. The dialog's result.
    int run(const EditingWindow& w, const std::function<void(QDialog*)>& act) {
        QDialog* shown = nullptr;
        when_modal([&](QDialog* d) {
            shown = d;
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            act(d);
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
        if (w.step) {
            click(w.step);
        } else {
            auto* editor =
                dynamic_cast<ui::TFTopicTemplate*>(main->findChild<QDialog*>("FTopicTemplate"));
            editor->set_template("$VALUE$");
            editor->exec();
        }
        return shown ? shown->result() : -1;
    }

    // A key as the installer presses it: to the dialog's focused widget. The dialog's own
    // record is taken, not the application's: on a slow run the application's focus may not
    // have followed the newly shown dialog yet, and the key would go to the main window.
    static void key(QDialog* d, Qt::Key k) {
        QWidget* focus = d->focusWidget();
        QTest::keyClick(focus ? focus : d, k);
    }
    static void click_cancel(QDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("Btn_Cancel"), Qt::LeftButton);
    }

    std::vector<ScriptedPrompter::Shown> asked(std::size_t times) const {
        return std::vector<ScriptedPrompter::Shown>(times, {'q', main->state().text(5065)});
    }
};

// Types into a field of the communication settings: select its text, type over it.
void retype(QDialog* d, const char* name, const char* text) {
    auto* edit = d->findChild<QLineEdit*>(name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Starts typing into a cell of the publish table and leaves the editor open.
void type_in_cell(QDialog* d, int row, int col, const char* text) {
    auto* v = static_cast<ui::TFMQTT_Set_Topic*>(d)->view(core::TopicTable::publish);
    v->setFocus();
    v->set_current_cell(row, col);
    QTest::keyClick(v, Qt::Key_F2);
    auto* line = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, text);
}

// Ticks or clears device n with the space bar, as the installer does.
void toggle_device(QDialog* d, int n) {
    ui::GridView* v = static_cast<ui::TFDALI_Access*>(d)->device_view();
    v->setFocus();
    v->set_current_cell(n + 1, dev::Enable);
    QTest::keyClick(v, Qt::Key_Space);
}

QPlainTextEdit* template_box(QDialog* d) {
    return d->findChild<QPlainTextEdit*>("RE_TopicTemplate");
}

const EditingWindow windows[] = {
    {"communication settings", "Btn_Prm_Gen",
     [](QDialog* d) { retype(d, "E_NTP_Poll_Time", "120"); },
     [](QDialog* d) { retype(d, "E_NTP_Poll_Time", "60"); },
     [](QDialog* d) { return d->findChild<QLineEdit*>("E_NTP_Poll_Time")->text() == "120"; },
     "ParGen.xml"},
    {"topics", "Btn_MQTT_Set_Topic", [](QDialog* d) { type_in_cell(d, 1, pub::Topic, "hall/2"); },
     [](QDialog* d) {
         // Over the open editor.
         auto* line = qobject_cast<QLineEdit*>(d->focusWidget());
         ASSERT_NE(line, nullptr);
         line->selectAll();
         QTest::keyClicks(line, "hall/1");
         QTest::keyClick(line, Qt::Key_Return);
         QApplication::processEvents(); // the editor commits on its next event
     },
     [](QDialog* d) {
         auto* w = static_cast<ui::TFMQTT_Set_Topic*>(d);
         return w->topics().publish().text(1, pub::Topic) == "hall/2";
     },
     "MQTT_Set_Topic.xml"},
    {"DALI access", "Btn_DALI_Access", [](QDialog* d) { toggle_device(d, 0); },
     [](QDialog* d) { toggle_device(d, 0); },
     [](QDialog* d) {
         return static_cast<ui::TFDALI_Access*>(d)->model().devices.grid().text(1, dev::Enable) ==
                "Y";
     },
     "DALI_Access.xml"},
    {"template editor", nullptr,
     [](QDialog* d) {
         template_box(d)->setFocus();
         QTest::keyClick(template_box(d), Qt::Key_End);
         QTest::keyClicks(template_box(d), " x");
     },
     [](QDialog* d) {
         QTest::keyClick(template_box(d), Qt::Key_Backspace);
         QTest::keyClick(template_box(d), Qt::Key_Backspace);
     },
     [](QDialog* d) { return template_box(d)->toPlainText() == "$VALUE$ x"; }, nullptr},
};

// Every way out asks while an edit is there; No goes back to the edit, Yes closes the window
// and leaves the file as it was.
TEST_F(DiscardChangesTest, CancelEscapeAndCloseBoxAskBeforeThrowingEditsAway) {
    start();
    for (const EditingWindow& w : windows) {
        SCOPED_TRACE(w.name);
        const std::string before = w.file ? read_text(project / w.file) : "";
        prompter.shown.clear();
        prompter.answers = {false, false, false, true};
        bool closed_by_yes = false;
        const int result = run(w, [&](QDialog* d) {
            w.edit(d);
            // The close box, with an edit perhaps still open in its cell editor.
            d->close();
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(w.edited(d));
            key(d, Qt::Key_Escape);
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(w.edited(d));
            click_cancel(d);
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(w.edited(d));
            key(d, Qt::Key_Escape);
            closed_by_yes = !d->isVisible();
        });
        EXPECT_TRUE(closed_by_yes);
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(prompter.shown, asked(4));
        if (w.file) {
            EXPECT_EQ(read_text(project / w.file), before);
        }
    }
}

// Without an edit, or with an edit typed back to what was loaded, the window closes at once.
TEST_F(DiscardChangesTest, AWindowWithoutChangesClosesAtOnce) {
    start();
    for (const EditingWindow& w : windows) {
        SCOPED_TRACE(w.name);
        prompter.shown.clear();
        bool closed = false;
        run(w, [&](QDialog* d) {
            key(d, Qt::Key_Escape);
            closed = !d->isVisible();
        });
        EXPECT_TRUE(closed) << "Escape";
        run(w, [&](QDialog* d) {
            w.edit(d);
            w.edit_back(d);
            click_cancel(d);
            closed = !d->isVisible();
        });
        EXPECT_TRUE(closed) << "Cancel after the edit was typed back";
        EXPECT_TRUE(prompter.shown.empty());
    }
}

// Escape in an open drop-down closes the list, in an open cell editor the editor; only the
// Escape after them reaches the window.
TEST_F(DiscardChangesTest, EscapeClosesAnOpenListOrEditorFirst) {
    start();
    run(windows[2], [&](QDialog* d) {
        toggle_device(d, 5);
        ui::GridView* v = static_cast<ui::TFDALI_Access*>(d)->device_view();
        v->set_current_cell(1, dev::RecallLevel);
        QTest::keyClick(v, Qt::Key_F2);
        auto* list = qobject_cast<QComboBox*>(v->indexWidget(v->currentIndex()));
        ASSERT_NE(list, nullptr);
        list->showPopup();
        ASSERT_TRUE(list->view()->isVisible());
        QTest::keyClick(list->view(), Qt::Key_Escape);
        EXPECT_FALSE(list->view()->isVisible());
        EXPECT_NE(v->indexWidget(v->currentIndex()), nullptr) << "the editor stays";
        QTest::keyClick(list, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(v->indexWidget(v->currentIndex()), nullptr);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(prompter.shown.empty());

        key(d, Qt::Key_Escape);
        EXPECT_EQ(prompter.shown, asked(1));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(static_cast<ui::TFDALI_Access*>(d)->model().devices.grid().text(6, dev::Enable),
                  "Y");
    });
}

} // namespace
} // namespace corvane::test
