// The windows by keyboard: the order Tab walks, what Enter presses, and captions that do not
// fit their buttons.

#include "scripted_broker_monitor.h"
#include "shell_fixture.h"

#include "core/dali/dali_devices.h"
#include "core/mqtt/mqtt_topics.h"
#include "core/text/language_file.h"
#include "ui/common/grid_model.h"
#include "ui/common/grid_view.h"
#include "ui/monitor/monitor_window.h"

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

constexpr int text_discard_changes = 5065;

class KeyboardTest : public ShellTest {
protected:
    void start_with_project() {
        fs::create_directories(app / "PROJECTS" / "Plant");
        test::write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>Plant</projectname></lastproj></Conf_Settings>");
        start();
    }
};

// The controls Tab reaches in a window, in the order it reaches them, from the first one.
std::vector<QWidget*> tab_chain(QWidget* window) {
    std::vector<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            chain.push_back(w);
    }
    return chain;
}

// Each control Tab reaches starts below the one before it, or on the same line to its right.
void expect_reading_order(QWidget* window) {
    SCOPED_TRACE(window->objectName().toStdString());
    const std::vector<QWidget*> chain = tab_chain(window);
    ASSERT_GE(chain.size(), 2u);
    const auto corner = [window](QWidget* w) { return w->mapTo(window, QPoint(0, 0)); };
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const QPoint a = corner(chain[i - 1]);
        const QPoint b = corner(chain[i]);
        const bool same_line = std::abs(a.y() - b.y()) <= 8;
        EXPECT_TRUE(same_line ? a.x() < b.x() : a.y() < b.y())
            << chain[i - 1]->objectName().toStdString() << " (" << a.x() << "," << a.y()
            << ") before " << chain[i]->objectName().toStdString() << " (" << b.x() << "," << b.y()
            << ")";
    }
}

TEST_F(KeyboardTest, TabFollowsTheVisualOrderInEveryWindow) {
    // Two pages of languages, so the options dialog shows all six slots and its page buttons.
    fs::create_directories(app / "LANGUAGE");
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
        test::write_text(app / "LANGUAGE" / (std::string(name) + ".lng"), "STR1 = x\n");
    const fs::path plant = app / "PROJECTS" / "Plant";
    test::write_text(plant / "ParGen.xml", "<Par_Gen/>");
    test::write_text(plant / "MQTT_Set_Topic.xml",
                     "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" QoS=\"0\" "
                     "OnChange=\"Y\" OnCMD=\"N\" OnTimer=\"N\" Time=\"\" Channel=\"1\" "
                     "Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    start_with_project();
    expect_reading_order(main.get());

    const auto check = [&](const char* button, const std::function<void(QDialog*)>& prepare = {}) {
        when_modal([prepare](QDialog* d) {
            if (prepare) prepare(d);
            expect_reading_order(d);
            d->reject();
        });
        click(button);
    };
    check("Btn_New");
    check("Btn_Open");
    check("Btn_Opz", [](QDialog* d) {
        const auto chain = tab_chain(d);
        EXPECT_NE(std::find(chain.begin(), chain.end(), d->findChild<QWidget*>("L_L6")),
                  chain.end())
            << "the language slots are reached by Tab";
    });
    check("Btn_Prm_Gen", [](QDialog* d) {
        // Tall enough to show every row without scrolling, so places compare directly.
        d->resize(d->width(), 3000);
        QApplication::processEvents();
    });
    check("Btn_MQTT_Set_Topic", [&](QDialog* d) {
        // The monitor, opened from here over the project's saved topics.
        for (QDialog* w : main->findChildren<QDialog*>())
            if (auto* monitor = dynamic_cast<ui::TFMonitor*>(w))
                monitor->set_broker_monitor(
                    [] { return std::make_shared<ScriptedBrokerMonitor>(); });
        bool shown = false;
        when_modal([&](QDialog* monitor) {
            shown = true;
            expect_reading_order(monitor);
            monitor->reject();
        });
        d->findChild<QPushButton*>("Btn_Monitor")->click();
        EXPECT_TRUE(shown);
    });
    check("Btn_CreateBin", [](QDialog* d) {
        const auto chain = tab_chain(d);
        const auto at = [&](const char* name) {
            return std::find(chain.begin(), chain.end(), d->findChild<QWidget*>(name));
        };
        EXPECT_LT(at("Btn_Cancel"), at("Btn_Update"));
    });
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonOrTheDialogsDefault) {
    fs::create_directories(app / "PROJECTS" / "Alpha");
    fs::create_directories(app / "PROJECTS" / "Beta");
    start();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

    // A step button with the focus: Enter presses it (no project yet, so it says so).
    main->button("Btn_Prm_Gen")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(main->button("Btn_Prm_Gen"), Qt::Key_Return);
    EXPECT_EQ(prompter.shown, errors({18}));

    // Enter in the open dialog's list opens the selected project.
    when_modal([](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("ListBox1");
        list->setFocus();
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
    });
    click("Btn_Open");
    EXPECT_EQ(main->state().Name_Project, "Beta");
}

// Return, and Enter on the keypad, press the button that has the focus, whatever the window
// makes of Return elsewhere: never nothing, never the dialog's default button instead.
TEST_F(KeyboardTest, EnterOnAFocusedButtonPressesThatButton) {
    fs::create_directories(app / "LANGUAGE");
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
        test::write_text(app / "LANGUAGE" / (std::string(name) + ".lng"), "STR1 = x\n");
    const fs::path plant = app / "PROJECTS" / "Plant";
    test::write_text(plant / "ParGen.xml", "<Par_Gen/>");
    test::write_text(plant / "MQTT_Set_Topic.xml",
                     "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" QoS=\"0\" "
                     "Channel=\"1\" Mnemonic=\"\"/>"
                     "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    start_with_project();
    const auto grid_text = [](QDialog* d, const char* view, int row, int col) {
        return d->findChild<ui::GridView*>(view)->grid_model()->grid().text(row, col);
    };
    struct Case {
        const char* step;
        const char* button;
        Qt::Key key;
        // What pressing the button did; false when the window is expected to be closed.
        std::function<void(QDialog*)> pressed;
    };
    const Case cases[] = {
        {"Btn_New", "Btn_Cancel", Qt::Key_Return, {}},
        {"Btn_Opz", "Btn_Next", Qt::Key_Return,
         [](QDialog* d) {
             EXPECT_EQ(d->findChild<QLabel*>("L_Page_Lang")->text().toStdString(), "Page 2 / 2");
         }},
        {"Btn_Opz", "Btn_Cancel", Qt::Key_Enter, {}},
        {"Btn_Prm_Gen", "Btn_Cancel", Qt::Key_Enter, {}},
        {"Btn_MQTT_Set_Topic", "Btn_InsRow", Qt::Key_Return,
         [&](QDialog* d) {
             EXPECT_EQ(grid_text(d, "ACG_Pub", 1, core::pub_col::Topic), "");
             EXPECT_EQ(grid_text(d, "ACG_Pub", 2, core::pub_col::Topic), "a");
         }},
        {"Btn_MQTT_Set_Topic", "Btn_Cancel", Qt::Key_Enter, {}},
        {"Btn_DALI_Access", "Btn_SelectAll", Qt::Key_Enter,
         [&](QDialog* d) {
             EXPECT_EQ(grid_text(d, "ACG_DALI_Device", 64, core::dev_col::Enable), "Y");
         }},
        {"Btn_CreateBin", "Btn_Cancel", Qt::Key_Return, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.button);
        bool seen = false;
        when_modal([&](QDialog* d) {
            seen = true;
            auto* button = d->findChild<QPushButton*>(c.button);
            ASSERT_NE(button, nullptr);
            // The keys go to the focused control of the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            button->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(QApplication::focusWidget(), button);
            const Qt::KeyboardModifiers keypad =
                c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            QTest::keyClick(button, c.key, keypad);
            if (c.pressed)
                c.pressed(d);
            else
                EXPECT_FALSE(d->isVisible()) << "the window is still open";
            if (!d->isVisible()) return;
            prompter.answers = {true}; // the changes are thrown away
            d->reject();
        });
        click(c.step);
        EXPECT_TRUE(seen);
        // At most the question whether to throw the changes away, asked by the closing.
        for (const ScriptedPrompter::Shown& s : prompter.shown)
            EXPECT_EQ(s.text, main->state().text(text_discard_changes));
        prompter.shown.clear();
        prompter.answers.clear();
    }
    // Cancel pressed in the communication window: nothing was saved over the file.
    EXPECT_EQ(test::read_text(plant / "ParGen.xml"), "<Par_Gen/>");
}

TEST_F(KeyboardTest, StepCaptionsLineUpAndLongOnesAreCutAtTheEnd) {
    fs::create_directories(app / "LANGUAGE");
    const std::string long_caption = "Neue Konfiguration anlegen und sofort als aktiv setzen";
    test::write_text(app / "LANGUAGE" / "Deutsch.lng", "STR15 = " + long_caption + "\n");
    start();
    // Every step button's icon fills the same square, so the captions start at one x.
    for (const char* name : {"Btn_New", "Btn_Open", "Btn_Prm_Gen", "Btn_MQTT_Set_Topic",
                             "Btn_DALI_Access", "Btn_CreateBin"}) {
        QPushButton* b = main->button(name);
        EXPECT_EQ(b->icon().actualSize(b->iconSize()), QSize(24, 24)) << name;
    }

    std::string name = "Deutsch";
    core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
    main->Change_Language();
    QPushButton* b = main->button("Btn_New");
    const QString shown = b->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(long_caption).startsWith(shown.chopped(1)));
    EXPECT_LE(b->fontMetrics().horizontalAdvance(shown), b->width() - b->iconSize().width());
    EXPECT_TRUE(b->toolTip().startsWith(QString::fromStdString(long_caption)));
    EXPECT_TRUE(b->toolTip().endsWith(QString::fromStdString(main->state().text(22))));
    // A caption that fits is shown whole, with its hint alone.
    EXPECT_EQ(main->button("Btn_Open")->text(), "Open Configuration");
    EXPECT_EQ(main->button("Btn_Open")->toolTip().toStdString(), main->state().text(23));
}

} // namespace
} // namespace corvane::test
