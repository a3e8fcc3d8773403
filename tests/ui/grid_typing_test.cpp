// What the installer types into a table cell is what the cell holds: every editor kind of every
// grid, driven through the real windows with clicks and keys at a person's pace.

#include "shell_fixture.h"

#include "core/dali/dali_access.h"
#include "core/mqtt/mqtt_topics.h"
#include "ui/common/grid_view.h"
#include "ui/dali/dali_access.h"
#include "ui/mqtt/mqtt_set_topic.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <vector>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
namespace pub = core::pub_col;
namespace sub = core::sub_col;
namespace dev = core::dev_col;
namespace rule = core::rule_col;
namespace fun = core::fun_col;

enum class Table { publish, subscribe, devices, rules, functions };

// One thing the installer does. Every step but a pause follows the one before at once, as
// fast typing does; a pause outlasts both the double-click and the keyboard's input interval.
struct Step {
    enum Kind { click, click_elsewhere, double_click, type, key, pause } kind;
    const char* text = "";
    Qt::Key key_code = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Step click() {
    return {Step::click};
}
Step click_elsewhere() {
    return {Step::click_elsewhere};
}
Step double_click() {
    return {Step::double_click};
}
Step type(const char* text) {
    return {Step::type, text};
}
Step key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return {Step::key, "", k, m};
}
Step pause() {
    return {Step::pause};
}

// Click another cell, then the cell: it is current but not being edited.
const std::vector<Step> arrive{click_elsewhere(), click()};
// Click the cell that is already current, as a second click a moment after the first.
const std::vector<Step> click_current{click_elsewhere(), click(), pause(), click()};

std::vector<Step> then(std::vector<Step> steps, std::initializer_list<Step> more) {
    steps.insert(steps.end(), more);
    return steps;
}

struct Case {
    const char* name;
    Table table;
    int col;
    const char* start;
    std::vector<Step> steps;
    const char* expected;
    // Another cell of the row that the steps set, and its text; none when col is 0.
    int other_col = 0;
    const char* other_expected = "";
};

// Every case edits row 1. Check cells and check boxes read "Y" or "N".
const Case cases[] = {
    // Text cells: a typed key replaces, F2 and a double-click edit inside.
    {"TopicTyped", Table::publish, pub::Topic, "hall/1", then(arrive, {type("x")}), "x"},
    {"TopicF2", Table::publish, pub::Topic, "hall/1", then(arrive, {key(Qt::Key_F2), type("x")}),
     "hall/1x"},
    {"TopicDoubleClick",
     Table::publish,
     pub::Topic,
     "hall/1",
     {double_click(), type("x")},
     "hall/1x"},
    {"TopicRightAfterAClickOnTheCurrentCell", Table::publish, pub::Topic, "hall/1",
     then(click_current, {type("abc")}), "abc"},
    {"TopicAfterTheEditorOpenedOnTheClick", Table::publish, pub::Topic, "hall/1",
     then(click_current, {pause(), type("abc")}), "abc"},
    {"TimeTyped", Table::publish, pub::Time, "100", then(arrive, {type("250")}), "250"},
    {"SubscribeTopicTyped", Table::subscribe, sub::Topic, "cmd/#", then(arrive, {type("in/+")}),
     "in/+"},
    {"BrightnessRightAfterAClickOnTheCurrentCell", Table::functions, fun::Brightness, "0",
     then(click_current, {type("123")}), "123"},
    {"ChannelNumberTyped", Table::rules, rule::ChannelNumber, "5", then(arrive, {type("12")}),
     "12"},
    {"RuleMnemonicF2", Table::rules, rule::Mnemonic, "hall",
     then(arrive, {key(Qt::Key_F2), type(" 2")}), "hall 2"},

    // Editable lists: the same, and the arrow keys step through the items.
    {"TemplateTyped", Table::publish, pub::Template, "$VALUE$", then(arrive, {type("X")}), "X"},
    {"TemplateF2", Table::publish, pub::Template, "$VALUE$",
     then(arrive, {key(Qt::Key_F2), type("X")}), "$VALUE$X"},
    {"ValueTyped", Table::functions, fun::Value, "5", then(arrive, {type("7")}), "7"},
    {"ValueTypedOverZeros", Table::functions, fun::Value, "00", then(arrive, {type("100")}), "100"},
    {"ValueRightAfterAClickOnTheCurrentCell", Table::functions, fun::Value, "5",
     then(click_current, {type("100")}), "100"},
    {"ValueF2", Table::functions, fun::Value, "5", then(arrive, {key(Qt::Key_F2), type("7")}),
     "57"},
    {"ValueDoubleClick", Table::functions, fun::Value, "5", {double_click(), type("7")}, "57"},
    {"ValueEventByArrowKeys", Table::functions, fun::Value, "5",
     then(arrive, {key(Qt::Key_F2), key(Qt::Key_Down), key(Qt::Key_Down)}), "Button Pressed",
     fun::Condition, "When Equal to Value"},
    {"ValueEventByTheOpenListAndKeys", Table::functions, fun::Value, "5",
     then(arrive,
          {key(Qt::Key_F2), key(Qt::Key_Down, Qt::AltModifier), key(Qt::Key_End), key(Qt::Key_Up)}),
     "Presence Sensor", fun::Condition, "NAND Logic with Value"},
    {"ValueTypedEventIsNoPick", Table::functions, fun::Value, "5",
     then(arrive, {type("Short Press")}), "Short Press", fun::Condition, "No Condition"},

    // Fixed lists: the item found by the whole prefix typed, across the key that opened it.
    {"QoSTyped", Table::publish, pub::QoS, "1", then(arrive, {type("2")}), "2"},
    {"ChannelTwoDigits", Table::publish, pub::Channel, "3", then(arrive, {type("11")}), "11"},
    {"ChannelSameDigitTwice", Table::publish, pub::Channel, "3", then(arrive, {type("22")}), "22"},
    {"ChannelTableInTwoGoes", Table::publish, pub::Channel, "3",
     then(arrive, {type("TAB0"), type("12")}), "TAB012"},
    {"ChannelAfterAPauseStartsAgain", Table::publish, pub::Channel, "3",
     then(arrive, {type("6"), pause(), type("1")}), "1"},
    {"ChannelPrefixMatchingNothing", Table::publish, pub::Channel, "3", then(arrive, {type("zz")}),
     "3"},
    {"ChannelRightAfterAClickOnTheCurrentCell", Table::publish, pub::Channel, "3",
     then(click_current, {type("11")}), "11"},
    {"SubscribeQoSTyped", Table::subscribe, sub::QoS, "2", then(arrive, {type("0")}), "0"},
    {"FunctionByItsName", Table::functions, fun::Function, "Toggle", then(arrive, {type("Set")}),
     "Set Out"},
    {"ConditionWithBlanks", Table::functions, fun::Condition, "No Condition",
     then(arrive, {type("When G")}), "When Greater to Value"},
    {"FunctionsChannelGroup", Table::functions, fun::Channel, "DALI Channel 4",
     then(arrive, {type("dali g")}), "DALI Group 1"},
    {"DevSenTyped", Table::rules, rule::DeviceSensor, "Device", then(arrive, {type("s")}),
     "Sensor"},
    {"TypeOfTheRowsDevSen", Table::rules, rule::Type, "Dimmer", then(arrive, {type("led")}),
     "Led Lamp"},
    {"RuleFunctionByNumber", Table::rules, rule::Function, "0 - None", then(arrive, {type("12")}),
     "12 - "},
    {"NumBytesTyped", Table::rules, rule::NumBytes, "1", then(arrive, {type("2")}), "2"},
    {"RecallLevelTyped", Table::devices, dev::RecallLevel, "None", then(arrive, {type("recall o")}),
     "Recall Old Value Level for Switch"},
    {"RecallLevelByArrowKeys", Table::devices, dev::RecallLevel, "None",
     then(arrive, {key(Qt::Key_F2), key(Qt::Key_Down), key(Qt::Key_Down)}),
     "Recall Old Value Level for Switch"},

    // Check cells and check boxes: a click or the space bar toggles, once.
    {"RetainedClicked", Table::publish, pub::Retained, "Y", {click()}, "N"},
    {"RetainedSpace",
     Table::publish,
     pub::Retained,
     "N",
     {click_elsewhere(), key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_Space)},
     "Y"},
    {"DeviceEnableClicked", Table::devices, dev::Enable, "N", {click()}, "Y"},
    {"RuleEnableClicked", Table::rules, rule::Enable, "Y", {click()}, "N"},
    {"RuleEnableSpace",
     Table::rules,
     rule::Enable,
     "Y",
     {click_elsewhere(), key(Qt::Key_Home), key(Qt::Key_Space)},
     "N"},
};

// A case by its name in the test's listing.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class GridTypingTest : public ShellTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        fs::create_directories(app / "PROJECTS" / "P");
        write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
    }

    static int elsewhere(Table t) {
        switch (t) {
        case Table::publish:
            return pub::Mnemonic;
        case Table::subscribe:
            return sub::Mnemonic;
        case Table::devices:
            return dev::Name;
        case Table::rules:
            return rule::Mnemonic;
        case Table::functions:
            return fun::Mnemonic;
        }
        return 0;
    }

    static std::string read(const core::Grid& grid, int col) {
        const core::GridCell& cell = grid.cell(1, col);
        if (cell.has_check) return cell.checked ? "Y" : "N";
        return cell.text;
    }
    static void write(core::Grid& grid, int col, const std::string& text) {
        core::GridCell& cell = grid.cell(1, col);
        if (cell.has_check)
            cell.checked = text == "Y";
        else
            cell.text = text;
    }

    // Clicks, keys and pauses as the window system delivers them to the window.
    static void perform(ui::GridView* view, int col, int other, const std::vector<Step>& steps) {
        QWidget* top = view->window();
        QWindow* window = top->windowHandle();
        const auto at = [&](int c) {
            const QRect cell = view->visualRect(view->grid_model()->index_of(1, c));
            return view->viewport()->mapTo(top, cell.center());
        };
        const int pause_ms =
            std::max(QApplication::doubleClickInterval(), QApplication::keyboardInputInterval()) +
            150;
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::click:
                QTest::mouseClick(window, Qt::LeftButton, {}, at(col));
                break;
            case Step::click_elsewhere:
                QTest::mouseClick(window, Qt::LeftButton, {}, at(other));
                break;
            case Step::double_click:
                QTest::mouseDClick(window, Qt::LeftButton, {}, at(col));
                break;
            case Step::type:
                for (const char* c = s.text; *c; ++c)
                    QTest::keyClick(window, *c);
                break;
            case Step::key:
                QTest::keyClick(window, s.key_code, s.modifiers);
                break;
            case Step::pause:
                QTest::qWait(pause_ms);
                break;
            }
        }
        // The installer confirms with Enter; a cell that is not being edited takes no Enter.
        if (view->indexWidget(view->currentIndex())) QTest::keyClick(window, Qt::Key_Return);
        QApplication::processEvents();
    }
};

TEST_P(GridTypingTest, TheCellHoldsWhatWasTyped) {
    const Case& c = GetParam();
    start();
    const bool topics = c.table == Table::publish || c.table == Table::subscribe;
    when_modal([&](QDialog* d) {
        ui::GridView* view = nullptr;
        core::Grid* grid = nullptr;
        if (topics) {
            auto* w = dynamic_cast<ui::TFMQTT_Set_Topic*>(d);
            ASSERT_NE(w, nullptr);
            const auto t =
                c.table == Table::publish ? core::TopicTable::publish : core::TopicTable::subscribe;
            w->findChild<QTabWidget*>("PC_MQTT")->setCurrentIndex(c.table == Table::publish ? 0
                                                                                            : 1);
            view = w->view(t);
            grid = &w->topics().grid(t);
        } else {
            auto* w = dynamic_cast<ui::TFDALI_Access*>(d);
            ASSERT_NE(w, nullptr);
            if (c.table == Table::devices) {
                view = w->device_view();
                grid = &w->model().devices.grid();
            } else {
                const auto t =
                    c.table == Table::rules ? core::Dali2Table::rules : core::Dali2Table::functions;
                w->findChild<QTabWidget*>("PC_DALI")->setCurrentIndex(
                    c.table == Table::rules ? ui::TFDALI_Access::TS_SetAccess
                                            : ui::TFDALI_Access::TS_Functions);
                view = w->view(t);
                grid = &w->model().dali2.grid(t);
            }
        }
        // A row that passes for filled, so the lists that depend on it have their items.
        if (c.table == Table::rules) grid->cell(1, rule::DeviceSensor).text = "Device";
        if (c.table == Table::functions) grid->cell(1, fun::Condition).text = "No Condition";
        write(*grid, c.col, c.start);
        view->grid_model()->grid_changed();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));

        perform(view, c.col, elsewhere(c.table), c.steps);

        EXPECT_EQ(read(*grid, c.col), c.expected);
        if (c.other_col != 0) {
            EXPECT_EQ(read(*grid, c.other_col), c.other_expected);
        }
        d->done(QDialog::Rejected);
    });
    click(topics ? "Btn_MQTT_Set_Topic" : "Btn_DALI_Access");
}

INSTANTIATE_TEST_SUITE_P(EveryEditorOfEveryGrid, GridTypingTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace corvane::test
