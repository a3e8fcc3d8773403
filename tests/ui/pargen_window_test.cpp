#include "shell_fixture.h"

#include "core/common/file_io.h"
#include "core/text/language_file.h"
#include "ui/common/category_panel.h"
#include "ui/commsettings/pargen_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <pugixml.hpp>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

class ParGenWindowTest : public ShellTest {
protected:
    // Must name the same project as the lastproj entry written in SetUp, or the tests would look
    // at a file the window does not use.
    fs::path file() const { return app / "PROJECTS" / "Plant" / "ParGen.xml"; }

    // Makes the project folder but no ParGen.xml, so a test that writes none sees the window's
    // defaults. Corvane.xml has to be in place before start() for Plant to be the current project.
    void SetUp() override {
        fs::create_directories(app / "PROJECTS" / "Plant");
        test::write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>Plant</projectname></lastproj></Conf_Settings>");
    }

    // Opens the window from the main window and runs act in it; act closes it.
    void open(const std::function<void(ui::TFParGen*)>& act) {
        // Registered before the click, because the click does not return until the modal dialog is
        // closed. The cast is unchecked, so the button has to open a TFParGen.
        when_modal([act](QDialog* d) { act(static_cast<ui::TFParGen*>(d)); });
        click("Btn_Prm_Gen");
    }

    // Searches all descendants by object name and type, which ties these tests to the control
    // names. The name is streamed into the failure because the null check alone would not tell
    // which control was absent.
    template <class W> static W* get(QWidget* d, const char* name) {
        W* w = d->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // isVisibleTo(d) follows hidden parents up to the dialog but ignores scrolling, so a row
    // outside the visible part of the scroll area still counts as shown.
    static bool shown(QWidget* d, const char* name) {
        return get<QWidget>(d, name)->isVisibleTo(d);
    }
    // click() runs the button's handlers before it returns, so the effects can be checked on the
    // next line.
    static void press(QWidget* d, const char* button) { get<QPushButton>(d, button)->click(); }
};

TEST_F(ParGenWindowTest, RowsFollowTheChoices) {
    start();
    open([this](ui::TFParGen* d) {
        // A new project: access point, unsecured, no DHCP, one client, channel 1, TLS off.
        EXPECT_TRUE(shown(d, "E_WiFi_SSID"));
        EXPECT_FALSE(shown(d, "E_WiFi_Password"));
        EXPECT_FALSE(shown(d, "E_WiFi_DHCP_First_IP1"));
        EXPECT_FALSE(shown(d, "CB_WiFi_IP_Auto"));
        EXPECT_FALSE(shown(d, "E_MQTT_ASync_Send_Time"));
        EXPECT_EQ(get<QComboBox>(d, "CB_WiFi_Max_Client")->currentText(), "1");
        EXPECT_EQ(get<QComboBox>(d, "CB_WiFi_Channel")->currentText(), "1");
        EXPECT_TRUE(shown(d, "CB_TLS_Enable"));
        EXPECT_FALSE(shown(d, "CB_TLS_En_Server_Auth"));

        // The will rows open below the will flag and close up again.
        auto* publish = get<QCheckBox>(d, "CB_MQTT_PublishTopicConnection");
        const int publish_top = publish->y();
        get<QCheckBox>(d, "CB_MQTT_WillFlag")->click();
        EXPECT_TRUE(shown(d, "E_MQTT_Will_TopicName"));
        const int will_topic_top = get<QWidget>(d, "L_MQTT_Will_TopicName")->y();
        // Four rows of 28 pixels open between the flag and this box, so it moves down by 112.
        EXPECT_EQ(publish->y(), publish_top + 4 * 28);
        get<QCheckBox>(d, "CB_MQTT_WillFlag")->click();
        EXPECT_FALSE(shown(d, "E_MQTT_Will_TopicName"));
        // After closing, the box is compared with the top the first will label had while open, not
        // with publish_top: it takes over the place of the closed rows.
        EXPECT_EQ(publish->y(), will_topic_top);

        // Security and DHCP open their rows.
        get<QComboBox>(d, "CB_WiFi_Secure_Type")->setCurrentIndex(1);
        EXPECT_TRUE(shown(d, "E_WiFi_Password"));
        get<QCheckBox>(d, "CB_WiFi_En_DHCP")->click();
        EXPECT_TRUE(shown(d, "E_WiFi_Lease_Time"));

        // Client mode and back: the access point's rows return with their values.
        get<QLineEdit>(d, "E_WiFi_DHCP_First_IP4")->setText("150");
        auto* type = get<QComboBox>(d, "CB_WiFi_Type");
        type->setCurrentIndex(1);
        EXPECT_TRUE(shown(d, "CB_WiFi_IP_Auto"));
        EXPECT_FALSE(shown(d, "CB_WiFi_Channel"));
        EXPECT_FALSE(shown(d, "E_WiFi_DHCP_First_IP4"));
        get<QCheckBox>(d, "CB_WiFi_IP_Auto")->click();
        EXPECT_TRUE(shown(d, "E_WiFi_Name"));
        EXPECT_FALSE(shown(d, "E_WiFi_IP1"));
        // Wi-Fi Direct leaves the client's rows in place.
        type->setCurrentIndex(2);
        EXPECT_TRUE(shown(d, "E_WiFi_Name"));
        type->setCurrentIndex(0);
        EXPECT_TRUE(shown(d, "E_WiFi_DHCP_First_IP4"));
        EXPECT_EQ(get<QLineEdit>(d, "E_WiFi_DHCP_First_IP4")->text(), "150");

        get<QCheckBox>(d, "CB_TLS_Enable")->click();
        EXPECT_TRUE(shown(d, "CB_TLS_En_Client_Auth"));
        EXPECT_FALSE(shown(d, "E_TLS_Client_Cert"));
        get<QCheckBox>(d, "CB_TLS_En_Client_Auth")->click();
        EXPECT_TRUE(shown(d, "E_TLS_Client_Cert_Key"));
        EXPECT_EQ(get<QLineEdit>(d, "E_TLS_Client_Cert_Key")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(get<QLineEdit>(d, "E_MQTT_Password")->echoMode(), QLineEdit::Password);

        // Collapsing a panel leaves only its header.
        d->panel(1)->set_expanded(false);
        EXPECT_EQ(d->panel(1)->height(), ui::CategoryPanel::header_height);
        // Cancel asks before dropping changed values, so the reply must be waiting before the
        // button is pressed.
        prompter.answers = {true}; // discard the edits
        press(d, "Btn_Cancel");
    });
    // No file existed at the start, so its absence shows that neither the edits nor Cancel wrote
    // one.
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ParGenWindowTest, DotWalksTheByteChainsAndWheelScrollsTheGroup) {
    start();
    open([this](ui::TFParGen* d) {
        d->activateWindow();
        auto* ip2 = get<QLineEdit>(d, "E_Ethernet_IP2");
        ip2->setFocus();
        QTest::keyClick(ip2, '.');
        // The point is consumed as a jump to the next byte: the text stays 168 and does not become
        // "168.".
        EXPECT_EQ(ip2->text(), "168");
        EXPECT_EQ(d->focusWidget(), get<QLineEdit>(d, "E_Ethernet_IP3"));
        auto* sm4 = get<QLineEdit>(d, "E_Ethernet_SM4");
        sm4->setFocus();
        QTest::keyClick(sm4, '.');
        // The chain runs across address groups: the last mask byte leads on to the first gateway
        // byte.
        EXPECT_EQ(d->focusWidget(), get<QLineEdit>(d, "E_Ethernet_GAT1"));
        // The last field of a chain swallows the point and keeps the focus.
        get<QCheckBox>(d, "CB_WiFi_En_DHCP")->click();
        for (const char* last : {"E_Ethernet_DNS4", "E_WiFi_DNS4", "E_WiFi_DHCP_SM4"}) {
            auto* edit = get<QLineEdit>(d, last);
            edit->setFocus();
            const QString before = edit->text();
            QTest::keyClick(edit, '.');
            EXPECT_EQ(edit->text(), before) << last;
            EXPECT_EQ(d->focusWidget(), edit) << last;
        }
        // Other keys are not filtered.
        QTest::keyClick(ip2, 'a');
        EXPECT_EQ(ip2->text(), "168a");

        // A wheel turn over a list scrolls the panels and leaves the list alone.
        auto* qos = get<QComboBox>(d, "CB_WiFi_Channel");
        QScrollBar* bar = d->group()->verticalScrollBar();
        // Starts at the top so that the downward turn has room to scroll and any movement gives a
        // value above 0.
        bar->setValue(0);
        // An angle delta of -120 is one wheel notch towards the user. Unfiltered, the list could
        // take it and step from index 1 to 2, which the index check below would catch.
        QWheelEvent wheel(QPointF(5, 5), qos->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(qos, &wheel);
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(qos->currentIndex(), 1);

        // Only the height can change.
        d->resize(600, 500);
        // The requested 600 is cut back to the fixed width of 460, while the height of 500 is
        // taken as asked.
        EXPECT_EQ(d->width(), 460);
        EXPECT_EQ(d->height(), 500);
        prompter.answers = {true}; // discard the edits
        press(d, "Btn_Cancel");
    });
}

// Rows that open or close around a control leave that control under the installer's hand:
// focused, and at the same place on screen.
TEST_F(ParGenWindowTest, UsedControlKeepsFocusAndPlaceWhenRowsOpenOrClose) {
    start();
    open([this](ui::TFParGen* d) {
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        QScrollBar* bar = d->group()->verticalScrollBar();
        const auto screen_top = [d](QWidget* w) {
            return w->mapTo(d->group()->viewport(), QPoint(0, 0)).y();
        };
        // Each control is brought to the middle of the view, then used.
        const auto use_widget = [&](QWidget* w, const std::function<void(QWidget*)>& act) {
            SCOPED_TRACE(w->objectName().toStdString());
            d->group()->ensureWidgetVisible(w, 0, d->group()->viewport()->height() / 2);
            w->setFocus(Qt::MouseFocusReason);
            const int top = screen_top(w);
            act(w);
            EXPECT_EQ(d->focusWidget(), w);
            EXPECT_EQ(screen_top(w), top) << "scrolled to " << bar->value();
        };
        const auto use = [&](const char* name, const std::function<void(QWidget*)>& act) {
            use_widget(get<QWidget>(d, name), act);
        };
        // On the box itself, where a click ticks it.
        const auto click = [](QWidget* w) {
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
        };
        const auto next_type = [](QWidget* w) {
            auto* list = static_cast<QComboBox*>(w);
            list->setCurrentIndex((list->currentIndex() + 1) % list->count());
        };
        for (const char* box :
             {"CB_MQTT_WillFlag", "CB_MQTT_PublishTopicConnection", "CB_MQTT_WillFlag",
              "CB_MQTT_PublishTopicConnection", "CB_TLS_Enable", "CB_TLS_En_Server_Auth",
              "CB_TLS_En_Client_Auth", "CB_TLS_En_Server_Auth", "CB_TLS_Enable"})
            use(box, click);
        use("CB_WiFi_Type", next_type);
        use("CB_WiFi_Type", next_type);
        // Folding a panel away keeps its header in place too.
        use_widget(d->panel(3)->header(), click);

        // A stray key after the click acts on the box, never on OK.
        use("CB_MQTT_WillFlag", click);
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(d->focusWidget(), get<QWidget>(d, "E_MQTT_Will_TopicName"));
        QTest::keyClick(d->focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(d->focusWidget(), Qt::Key_Space);
        EXPECT_FALSE(get<QCheckBox>(d, "CB_MQTT_WillFlag")->isChecked());
        EXPECT_EQ(d->focusWidget(), get<QWidget>(d, "CB_MQTT_WillFlag"));
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(d->focusWidget(), get<QWidget>(d, "CB_MQTT_PublishTopicConnection"));
        EXPECT_TRUE(d->isVisible());

        // Enter confirms the window; the new project's values need fixing first.
        get<QLineEdit>(d, "E_MQTT_Server")->setFocus();
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        EXPECT_EQ(prompter.shown.size(), 1u) << "OK ran its checks";
        prompter.answers = {true}; // discard the edits
        press(d, "Btn_Cancel");
    });
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ParGenWindowTest, OkIsRefusedUntilTheValuesPassThenWritesEveryElement) {
    start();
    open([this](ui::TFParGen* d) {
        press(d, "Btn_OK");
        EXPECT_EQ(prompter.shown, errors({618}));
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(fs::exists(file()));

        get<QLineEdit>(d, "E_NTP_Poll_Time")->setText("60");
        get<QLineEdit>(d, "E_Ethernet_IP3")->setText("010");
        get<QLineEdit>(d, "E_Ethernet_IP1")->setText("256");
        prompter.shown.clear();
        press(d, "Btn_OK");
        EXPECT_EQ(prompter.shown, errors({576}));

        get<QLineEdit>(d, "E_Ethernet_IP1")->setText("10");
        // A control character cannot be kept in the file: the field is named, as the installer
        // reads it.
        get<QLineEdit>(d, "E_MQTT_Client_ID")->setText("plant\x01");
        prompter.shown.clear();
        press(d, "Btn_OK");
        EXPECT_EQ(prompter.shown,
                  (std::vector<ScriptedPrompter::Shown>{
                      {'E', main->state().text(1040) +
                                get<QLabel>(d, "L_MQTT_Client_ID")->text().toStdString()}}));
        EXPECT_FALSE(fs::exists(file()));
        get<QLineEdit>(d, "E_MQTT_Client_ID")->setText("plant");

        // A write that fails keeps the window open with the values as edited.
        core::set_write_fault_hook(
            [](core::WriteStep step, const fs::path&) { return step == core::WriteStep::rename; });
        prompter.shown.clear();
        press(d, "Btn_OK");
        core::set_write_fault_hook({});
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_TRUE(prompter.shown[0].text.starts_with("Error!! The file cannot be saved: "));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(get<QLineEdit>(d, "E_Ethernet_IP1")->text(), "10");

        prompter.shown.clear();
        press(d, "Btn_OK");
        EXPECT_TRUE(prompter.shown.empty());
    });
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file().c_str()));
    EXPECT_EQ(std::distance(doc.child("Par_Gen").begin(), doc.child("Par_Gen").end()), 86);
    EXPECT_STREQ(doc.child("Par_Gen").child_value("Ethernet_IP3"), "010");
    EXPECT_STREQ(doc.child("Par_Gen").child_value("NTP_Poll_Time"), "60");

    // The next showing reads the file; OK without changes writes it again; Cancel writes nothing.
    const auto written = fs::last_write_time(file());
    fs::last_write_time(file(), written - std::chrono::hours(1));
    open([this](ui::TFParGen* d) {
        EXPECT_EQ(get<QLineEdit>(d, "E_NTP_Poll_Time")->text(), "60");
        get<QLineEdit>(d, "E_NTP_Poll_Time")->setText("61");
        prompter.answers = {true}; // discard the edit
        press(d, "Btn_Cancel");
    });
    EXPECT_EQ(fs::last_write_time(file()), written - std::chrono::hours(1));
    open([](ui::TFParGen* d) {
        EXPECT_EQ(get<QLineEdit>(d, "E_NTP_Poll_Time")->text(), "60");
        press(d, "Btn_OK");
    });
    EXPECT_GT(fs::last_write_time(file()), written - std::chrono::hours(1));
}

// A template's placeholder passes OK where a number is checked, and comes back as typed.
TEST_F(ParGenWindowTest, PlaceholderInAnOctetPassesOkAndReloads) {
    start();
    open([this](ui::TFParGen* d) {
        get<QLineEdit>(d, "E_Ethernet_IP4")->setText("${IP4}");
        get<QLineEdit>(d, "E_NTP_Poll_Time")->setText("60");
        press(d, "Btn_OK");
        EXPECT_TRUE(prompter.shown.empty());
        EXPECT_FALSE(d->isVisible());
    });
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file().c_str()));
    EXPECT_STREQ(doc.child("Par_Gen").child_value("Ethernet_IP4"), "${IP4}");
    open([](ui::TFParGen* d) {
        EXPECT_EQ(get<QLineEdit>(d, "E_Ethernet_IP4")->text(), "${IP4}");
        press(d, "Btn_Cancel");
    });
}

TEST_F(ParGenWindowTest, FileValuesAndDamagedFiles) {
    test::write_text(
        file(),
        "<Par_Gen><WiFi_Type>7</WiFi_Type><TLS_Enable>01</TLS_Enable>"
        "<TLS_En_Server_Auth>1</TLS_En_Server_Auth><NTP_Poll_Time>5</NTP_Poll_Time></Par_Gen>");
    start();
    open([](ui::TFParGen* d) {
        EXPECT_EQ(get<QComboBox>(d, "CB_WiFi_Type")->currentIndex(), -1);
        EXPECT_TRUE(get<QCheckBox>(d, "CB_TLS_Enable")->isChecked());
        EXPECT_TRUE(shown(d, "E_TLS_Server_Cert"));
        EXPECT_EQ(get<QLineEdit>(d, "E_MQTT_ASync_Send_Time")->text(), "");
        press(d, "Btn_OK");
    });
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file().c_str()));
    EXPECT_STREQ(doc.child("Par_Gen").child_value("WiFi_Type"), "-1");

    test::write_text(file(), "<Par_Gen><NTP_Poll_Time>5</Par_Gen>");
    open([this](ui::TFParGen* d) {
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, 'W');
        EXPECT_NE(prompter.shown[0].text.find("ParGen.xml"), std::string::npos);
        EXPECT_EQ(get<QLineEdit>(d, "E_NTP_Poll_Time")->text(), "");
        EXPECT_EQ(get<QLineEdit>(d, "E_MQTT_ASync_Send_Time")->text(), "10");
        press(d, "Btn_Cancel");
    });
    EXPECT_EQ(test::read_text(file()), "<Par_Gen><NTP_Poll_Time>5</Par_Gen>");
}

TEST_F(ParGenWindowTest, ASpecialFileInPlaceOfParGenIsReportedNotRead) {
    start();
    for (const SpecialFileCase& c : special_file_cases) {
        SCOPED_TRACE(c.what);
        make_special_file(c.kind, file(), core::max_text_file_size);
        // Cleared before open(), as the warning arrives during opening; clearing it inside the
        // lambda would erase what is being checked.
        prompter.shown.clear();
        open([&](ui::TFParGen* d) {
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].kind, 'W');
            EXPECT_NE(prompter.shown[0].text.find(c.reason), std::string::npos);
            // The default of 10 shows that the window remains usable and took nothing from the
            // special file.
            EXPECT_EQ(get<QLineEdit>(d, "E_MQTT_ASync_Send_Time")->text(), "10");
            press(d, "Btn_Cancel");
        });
    }
}

TEST_F(ParGenWindowTest, LanguageChangeKeepsThePanelTitles) {
    fs::create_directories(app / "LANGUAGE");
    test::write_text(app / "LANGUAGE" / "Deutsch.lng",
                     "STR428 = MQTT-Client\nSTR429 = Server-Adresse\nSTR482 = Client\n");
    start();
    std::string name = "Deutsch";
    // Fills the text table first; Change_Language() then applies it to the main window. The
    // parameter window is opened afterwards and shows the new texts.
    core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
    main->Change_Language();
    open([](ui::TFParGen* d) {
        EXPECT_EQ(get<QLabel>(d, "L_MQTT_Server")->text(), "Server-Adresse");
        EXPECT_EQ(get<QComboBox>(d, "CB_WiFi_Type")->itemText(1), "Client");
        // The header stays "2. MQTT" although the language file supplies "MQTT-Client" as text
        // 428, while the label and list entry above do follow the file.
        EXPECT_EQ(d->panel(1)->header()->text(), "2. MQTT");
        press(d, "Btn_Cancel");
    });
}

} // namespace
} // namespace corvane::test
