// An OK that a check refuses puts the installer on the value it names: the field focused and
// in view with its panel open, or the table cell current and selected on its own tab.

#include "shell_fixture.h"

#include "ui/common/category_panel.h"
#include "ui/common/grid_view.h"
#include "ui/commsettings/pargen_window.h"
#include "ui/dali/dali_access.h"
#include "ui/mqtt/mqtt_set_topic.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <pugixml.hpp>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
namespace pub = core::pub_col;
namespace rule = core::rule_col;
using core::Dali2Table;
using core::TopicTable;

class FailedCheckPlaceTest : public ShellTest {
protected:
    fs::path project = app / "PROJECTS" / "P";

    void SetUp() override {
        fs::create_directories(project);
        write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
    }

    // Opens a step's window, focused, and runs act in it; the window is then closed unasked.
    void run(const char* step, const std::function<void(QDialog*)>& act) {
        when_modal([&](QDialog* d) {
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            act(d);
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
        click(step);
    }

    static void click_ok(QDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("Btn_OK"), Qt::LeftButton);
    }
};

// True when the whole of w shows inside the scroll area's view.
bool in_view(QScrollArea* area, QWidget* w) {
    if (!area->viewport()->isAncestorOf(w)) return false;
    const QRect at(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    return area->viewport()->rect().contains(at);
}

// True when the cell is current, the only one selected, and shown in the table's view.
bool on_cell(ui::GridView* v, int row, int col) {
    const QModelIndex at = v->grid_model()->index_of(row, col);
    const QModelIndexList selected = v->selectionModel()->selectedIndexes();
    return v->currentIndex() == at && selected.size() == 1 && selected.front() == at &&
           v->viewport()->rect().contains(v->visualRect(at));
}

TEST_F(FailedCheckPlaceTest, TheFieldThatFailedIsOpenedShownAndFocused) {
    struct Case {
        const char* what;
        const char* file;                   // ParGen.xml
        std::function<void(QDialog*)> type; // what the installer typed before OK
        int panel;                          // the panel the installer folded away
        const char* focused;                // where the focus must be after OK
    };
    const Case cases[] = {
        {"poll time that is not a number",
         "<Par_Gen><NTP_Poll_Time>x</NTP_Poll_Time></Par_Gen>",
         {},
         5,
         "E_NTP_Poll_Time"},
        {"address byte out of range",
         "<Par_Gen><Ethernet_IP3>300</Ethernet_IP3></Par_Gen>",
         {},
         2,
         "E_Ethernet_IP3"},
        {"a character the file cannot keep", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>",
         [](QDialog* d) { d->findChild<QLineEdit*>("E_MQTT_Client_ID")->setText("plant\x01"); }, 1,
         "E_MQTT_Client_ID"},
        // Access point mode checks the DHCP rows that "Enable DHCP" hides: the focus goes to
        // the box that shows them.
        {"hidden DHCP byte",
         "<Par_Gen><WiFi_DHCP_First_IP1>300</WiFi_DHCP_First_IP1></Par_Gen>",
         {},
         3,
         "CB_WiFi_En_DHCP"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(project / "ParGen.xml");
        if (c.file) write_text(project / "ParGen.xml", c.file);
        prompter.shown.clear();
        run("Btn_Prm_Gen", [&](QDialog* d) {
            auto* w = static_cast<ui::TFParGen*>(d);
            if (c.type) c.type(d);
            // The installer folds the panel away, goes back to the top and presses OK.
            QTest::mouseClick(w->panel(c.panel)->header(), Qt::LeftButton);
            ASSERT_FALSE(w->panel(c.panel)->expanded());
            w->group()->verticalScrollBar()->setValue(0);
            d->findChild<QLineEdit*>("E_DALI_Console_Port")->setFocus();
            click_ok(d);
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].kind, 'E');
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(w->panel(c.panel)->expanded());
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus->objectName().toStdString(), c.focused);
            EXPECT_TRUE(in_view(w->group(), focus));
        });
    }
}

// A new project has no poll time: its first OK is refused and lands on the field, where the
// installer types one and confirms.
TEST_F(FailedCheckPlaceTest, ANewProjectsFirstOkAsksForThePollTimeOnItsField) {
    start();
    run("Btn_Prm_Gen", [&](QDialog* d) {
        auto* w = static_cast<ui::TFParGen*>(d);
        auto* poll = d->findChild<QLineEdit*>("E_NTP_Poll_Time");
        EXPECT_EQ(poll->text(), "");
        click_ok(d);
        EXPECT_EQ(prompter.shown,
                  (std::vector<ScriptedPrompter::Shown>{
                      {'E', "Error NTP!! Poll Time must be between 0 and 10000000 seconds"}}));
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(fs::exists(project / "ParGen.xml"));
        ASSERT_EQ(QApplication::focusWidget(), poll);
        EXPECT_TRUE(in_view(w->group(), poll));

        prompter.shown.clear();
        QTest::keyClicks(QApplication::focusWidget(), "3600");
        click_ok(d);
        EXPECT_TRUE(prompter.shown.empty());
        EXPECT_FALSE(d->isVisible());
    });
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((project / "ParGen.xml").c_str()));
    EXPECT_STREQ(doc.child("Par_Gen").child_value("NTP_Poll_Time"), "3600");
}

TEST_F(FailedCheckPlaceTest, TheTopicCellThatFailedIsSelectedOnItsTab) {
    // Thirty topics; the 25th publishes on a timer with no time.
    std::string rows;
    for (int n = 1; n <= 30; ++n) {
        rows += "<row Topic=\"t/" + std::to_string(n) +
                "\" Retained=\"N\" QoS=\"0\" Template=\"\" "
                "OnTimer=\"" +
                (n == 25 ? "Y" : "N") + "\" Time=\"\" Channel=\"1\" Mnemonic=\"\"/>";
    }
    write_text(project / "MQTT_Set_Topic.xml",
               "<MQTT_Set_Topic><MQTT_Publish>" + rows +
                   "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    start();
    run("Btn_MQTT_Set_Topic", [&](QDialog* d) {
        auto* w = static_cast<ui::TFMQTT_Set_Topic*>(d);
        auto* tabs = d->findChild<QTabWidget*>("PC_MQTT");
        tabs->setCurrentIndex(1);
        w->view(TopicTable::subscribe)->setFocus();
        click_ok(d);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(tabs->currentIndex(), 0);
        ui::GridView* p = w->view(TopicTable::publish);
        EXPECT_EQ(QApplication::focusWidget(), p);
        EXPECT_TRUE(on_cell(p, 25, pub::Time));
    });
}

TEST_F(FailedCheckPlaceTest, TheDaliCellThatFailedIsSelectedOnItsTab) {
    // Forty rules, the first 39 switched off; the 40th sends a command out of range.
    std::string rules;
    for (int n = 1; n <= 40; ++n) {
        rules += std::string("<row Enable=\"") + (n == 40 ? "Y" : "N") +
                 "\" DeviceSensor=\"Device\" Type=\"Dimmer\" ChannelNumber=\"1\" Instance=\"0\" "
                 "Command=\"" +
                 (n == 40 ? "256" : "0") +
                 "\" TimeSend=\"0\" TimeOut=\"0\" Function=\"\" Position=\"0\" NumBytes=\"1\" "
                 "Mnemonic=\"\"/>";
    }
    write_text(project / "DALI2_Access.xml",
               "<DALI2_Access><DALI2_Functions_Rules/><DALI2_SetAccess_Rules>" + rules +
                   "</DALI2_SetAccess_Rules></DALI2_Access>");
    start();
    run("Btn_DALI_Access", [&](QDialog* d) {
        auto* w = static_cast<ui::TFDALI_Access*>(d);
        auto* tabs = d->findChild<QTabWidget*>("PC_DALI");
        tabs->setCurrentIndex(ui::TFDALI_Access::TS_Device);
        w->device_view()->setFocus();
        click_ok(d);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text.find("Set Access - Error Row 40"), 0u)
            << prompter.shown[0].text;
        EXPECT_EQ(tabs->currentIndex(), ui::TFDALI_Access::TS_SetAccess);
        ui::GridView* r = w->view(Dali2Table::rules);
        EXPECT_EQ(QApplication::focusWidget(), r);
        EXPECT_TRUE(on_cell(r, 40, rule::Command));
    });
}

} // namespace
} // namespace corvane::test
