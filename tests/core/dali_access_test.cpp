// The DALI access dialog's model: the device selection, the DALI-2 rules and functions, their
// checks, the two files they are saved to, and what the compiler makes of them.

#include "core/common/file_io.h"
#include "core/dali/dali_access.h"
#include "core/image/bank_inspect.h"
#include "core/image/compiler.h"

#include "scripted_prompter.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <functional>

using namespace corvane::core;
using corvane::test::read_text;
using corvane::test::ScriptedPrompter;
using corvane::test::TempDir;
using corvane::test::write_text;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

namespace {

// The message OK would show for a failed check; nothing when the check passes.
std::optional<std::string> shown(const Result<>& checked, const TextTable& texts) {
    if (checked) return std::nullopt;
    // Goes through the text table, so the tests compare the complete message with its row and
    // limit and not just a failure code.
    return message_text(texts, checked.failure());
}

std::string devices_file(const std::string& elements) {
    return "<DALI_Access>" + elements + "</DALI_Access>";
}

std::string dali2_xml(const std::string& functions, const std::string& rules) {
    return "<DALI2_Access><DALI2_Functions_Rules>" + functions +
           "</DALI2_Functions_Rules><DALI2_SetAccess_Rules>" + rules +
           "</DALI2_SetAccess_Rules></DALI2_Access>";
}

// A function row and a rule row that pass every check.
void fill_function(Grid& g, int row, const std::string& mnemonic) {
    // The texts stand in column order from column 1, since column 0 is not part of the data; hence
    // the c - 1. The empty one is Next_Function. A new column in fun_col needs a new text at the
    // same place, or the loop would read past the array.
    const char* cells[] = {"Dim Up", "When Equal to Value", "Short Press", "DALI Channel 1", "10",
                           "",       mnemonic.c_str()};
    for (int c = 1; c < fun_col::count; ++c)
        g.set_text(row, c, cells[c - 1]);
}

void fill_rule(Grid& g, int row) {
    const char* cells[] = {"Sensor", "Push Button", "5",    "1", "255", "100000000",
                           "0",      "2 - b",       "1440", "1", "m"};
    g.cell(row, rule_col::Enable).checked = true;
    for (int c = rule_col::DeviceSensor; c <= rule_col::Mnemonic; ++c)
        g.set_text(row, c, cells[c - rule_col::DeviceSensor]);
}

// Gives the row as it would be seen, from column 1 on, with a box shown as [x] or [ ]. Rows of two
// models can then be compared in one step, ticks included.
std::vector<std::string> row_texts(const Grid& g, int row) {
    std::vector<std::string> texts;
    for (int c = 1; c < g.col_count(); ++c)
        texts.push_back(g.cell(row, c).has_check ? (g.cell(row, c).checked ? "[x]" : "[ ]")
                                                 : g.text(row, c));
    return texts;
}

class DaliAccessTest : public ::testing::Test {
protected:
    // Must stay ahead of the two paths, which are initialised from it in the order of declaration.
    // The folder starts out without either file, so a test that loads at once tests the case of no
    // files.
    TempDir dir;
    TextTable texts;
    DaliAccess model;
    fs::path devices_path = dir / "DALI_Access.xml";
    fs::path dali2_path = dir / "DALI2_Access.xml";

    // The table is filled here because the messages the tests compare, and those the model asks
    // about, are looked up in it by number.
    void SetUp() override { texts.Build_Text_Table(); }

    Grid& rules() { return model.dali2.rules(); }
    Grid& functions() { return model.dali2.functions(); }
    // Builds the expected message from the same table as the model does: row replaces the first %d
    // and number the second. Checks whose text names no variable limit leave number at 0.
    std::string message(int text, int row, int number = 0) const {
        return fill_numbers(texts[text], {row, number});
    }
};

} // namespace

TEST(DaliTexts, DeviceNamesAreSixtyFourEntries) {
    TextTable t;
    t.Build_Text_Table();
    // The name of device n is text 4510 + n, so 64 devices end at 4573.
    EXPECT_EQ(t[4510], "DALI ID Device 0");
    EXPECT_EQ(t[4573], "DALI ID Device 63");
    DaliDevices devices;
    // Text 4515 belongs to device 5, and device n is on grid row n + 1, hence row 6 below.
    // Changing the text first shows that the names are taken from the table and are not built in.
    t.set(4515, "DALI Geraet 5");
    devices.set_names(t);
    EXPECT_EQ(devices.grid().text(6, dev_col::Name), "DALI Geraet 5");
    // With fewer numbers than places, the places left over stay in the text as they are.
    EXPECT_EQ(fill_numbers("Row %d: 0 and %d, %d", {3, 1440}), "Row 3: 0 and 1440, %d");
}

TEST(DaliDevicesLoad, OnlyTheExactTextsCount) {
    // The elements all concern device 7, which is grid row 8. Only the text 1 switches a flag on,
    // and a number with a leading zero makes a different element name. MIN_MAN is how the files
    // spell the element and how save writes it, so it must not be altered.
    const struct {
        const char* name;
        std::string elements;
        const char* enable;
        const char* min_max;
        const char* recall;
    } cases[] = {
        {"served", "<DALI_ID_DEVICE_7>1</DALI_ID_DEVICE_7>", "Y", "N", "None"},
        {"Y is not served", "<DALI_ID_DEVICE_7>Y</DALI_ID_DEVICE_7>", "N", "N", "None"},
        {"blank before 1", "<DALI_ID_DEVICE_7> 1</DALI_ID_DEVICE_7>", "N", "N", "None"},
        {"leading zero is another name", "<DALI_ID_DEVICE_07>1</DALI_ID_DEVICE_07>", "N", "N",
         "None"},
        {"first of two counts",
         "<DALI_ID_DEVICE_7>0</DALI_ID_DEVICE_7><DALI_ID_DEVICE_7>1</DALI_ID_DEVICE_7>", "N", "N",
         "None"},
        {"min-max 1", "<DALI_ID_DEVICE_7_MIN_MAN_VALUE>1</DALI_ID_DEVICE_7_MIN_MAN_VALUE>", "N",
         "Y", "None"},
        {"min-max other", "<DALI_ID_DEVICE_7_MIN_MAN_VALUE>Y</DALI_ID_DEVICE_7_MIN_MAN_VALUE>", "N",
         "N", "None"},
        {"recall exact",
         "<DALI_ID_DEVICE_7_RECALL_LEVEL>Recall Old Value Level for "
         "Switch</DALI_ID_DEVICE_7_RECALL_LEVEL>",
         "N", "N", "Recall Old Value Level for Switch"},
        {"recall lower case",
         "<DALI_ID_DEVICE_7_RECALL_LEVEL>recall min-max level for "
         "switch</DALI_ID_DEVICE_7_RECALL_LEVEL>",
         "N", "N", "None"},
    };
    // One DaliDevices object is used for every case, so whatever a load fails to reset would be
    // seen in the next one.
    TempDir dir;
    DaliDevices devices;
    for (const auto& c : cases) {
        devices.set_all(dev_col::Enable, "Y"); // what a previous showing held
        devices.set_all(dev_col::MinMaxValue, "Y");
        write_text(dir / "DALI_Access.xml", devices_file(c.elements));
        EXPECT_TRUE(devices.load(dir / "DALI_Access.xml")) << c.name;
        const Grid& g = devices.grid();
        EXPECT_EQ(g.text(8, dev_col::Enable), c.enable) << c.name;
        EXPECT_EQ(g.text(8, dev_col::MinMaxValue), c.min_max) << c.name;
        EXPECT_EQ(g.text(8, dev_col::RecallLevel), c.recall) << c.name;
        // Row 1 is device 0, which no case mentions. It was set to Y before the load, so N shows
        // that a load also resets devices the file leaves out.
        EXPECT_EQ(g.text(1, dev_col::Enable), "N") << c.name;
    }
    EXPECT_EQ(Check_ReCall_Level("Recall Min-Max Level for Switch"),
              "Recall Min-Max Level for Switch");
    // One blank at the end is enough to lose the match, and the level falls back to None.
    EXPECT_EQ(Check_ReCall_Level("Recall Min-Max Level for Switch "), "None");
}

TEST_F(DaliAccessTest, UnusableFilesAreReportedAndLeaveTheTablesAtTheirStart) {
    const struct {
        const char* name;
        std::optional<std::string> devices; // none: no file
        std::optional<std::string> dali2;
        const char* message; // a part of what the window shows
        // OK asks before it replaces a DALI-2 file that has another root.
        bool asks_before_replacing = false;
    } cases[] = {
        {"broken XML", "<DALI_Access><DALI_ID_DEVICE_0>1", {}, "DALI_Access.xml: line 1, column"},
        {"empty file", "", {}, "DALI_Access.xml"},
        // The DALI-2 file is found by its root's name: under another one its rows are not
        // read, and the message says so rather than that the file is broken.
        {"a DALI-2 root of another name",
         {},
         "<dali2_access><DALI2_Functions_Rules><row Function=\"Toggle\" Mnemonic=\"old\"/>"
         "</DALI2_Functions_Rules><DALI2_SetAccess_Rules><row DeviceSensor=\"Device\"/>"
         "</DALI2_SetAccess_Rules></dali2_access>",
         "DALI2_Access.xml is not read: its root element is \"dali2_access\", not DALI2_Access.",
         true},
        {"a root of another name without sections",
         {},
         "<Other/>",
         "its root element is \"Other\", not DALI2_Access",
         true},
        {"both files: each reason", "<DALI_Access>", "<DALI2/>",
         "cannot be read: the tables start empty, OK replaces the files and Cancel keeps them. "
         "DALI_Access.xml: line 1, column 13: Start-end tags mismatch; "
         "DALI2_Access.xml: the root element is \"DALI2\", not DALI2_Access",
         true},
        {"no functions section",
         {},
         "<DALI2_Access><DALI2_SetAccess_Rules><row DeviceSensor=\"Device\"/>"
         "</DALI2_SetAccess_Rules></DALI2_Access>",
         "the element DALI2_Functions_Rules is missing"},
        {"no rules section",
         {},
         "<DALI2_Access><DALI2_Functions_Rules><row Function=\"Toggle\"/>"
         "</DALI2_Functions_Rules></DALI2_Access>",
         "the element DALI2_SetAccess_Rules is missing"},
        {"binary garbage", {}, std::string("\x00\xff<<\x01", 5), "DALI2_Access.xml"},
    };
    for (const auto& c : cases) {
        fs::remove(devices_path);
        fs::remove(dali2_path);
        if (c.devices) write_text(devices_path, *c.devices);
        if (c.dali2) write_text(dali2_path, *c.dali2);
        model.devices.set_all(dev_col::Enable, "Y");
        fill_function(functions(), 1, "old");
        const auto problem = model.load(devices_path, dali2_path);
        ASSERT_FALSE(problem) << c.name;
        EXPECT_THAT(message_text(texts, problem.failure()), HasSubstr(c.message)) << c.name;
        const std::optional<std::string> question = model.replace_question(texts);
        EXPECT_EQ(question.has_value(), c.asks_before_replacing) << c.name;
        if (question) {
            EXPECT_THAT(*question, HasSubstr("Replace it with the")) << c.name;
        }
        EXPECT_EQ(model.devices.grid().text(1, dev_col::Enable), "N") << c.name;
        EXPECT_EQ(functions().text(1, fun_col::Function), "") << c.name;
        EXPECT_EQ(model.dali2.function_count(), 0) << c.name;
        EXPECT_EQ(model.dali2.rule_count(), 0) << c.name;
    }
    fs::remove(devices_path);
    fs::remove(dali2_path);
    EXPECT_TRUE(model.load(devices_path, dali2_path)) << "no files yet";
}

TEST_F(DaliAccessTest, Dali2LoadFillsRowsAndIgnoresRowsBeyondTheTables) {
    std::string function_rows =
        R"(<row Function="Toggle" Condition="No Condition" Value="1" Channel="DALI Group 3" )"
        R"(Val="7" Next_Function="2" Mnemonic="first"/><row Mnemonic="only a name"/>)";
    for (int i = 3; i <= 251; ++i)
        function_rows += "<row Function=\"f" + std::to_string(i) + "\"/>";
    std::string rule_rows =
        R"(<row Enable="N" DeviceSensor="Sensor" Type="Push Button" ChannelNumber="5" )"
        R"(Instance="1" Command="2" TimeSend="3" TimeOut="4" Function="1 - first" )"
        R"(Position="6" NumBytes="2" Mnemonic="r"/><row Enable="Y"/><row Enable="y"/><row/>)";
    for (int i = 5; i <= 257; ++i)
        rule_rows += "<row Enable=\"N\" DeviceSensor=\"r" + std::to_string(i) + "\"/>";
    write_text(dali2_path, dali2_xml(function_rows, rule_rows));
    model.dali2.Do_Copy = model.dali2.Do_Copy_Fun = true;
    ASSERT_TRUE(model.load(devices_path, dali2_path));

    EXPECT_EQ(row_texts(functions(), 1),
              (std::vector<std::string>{"Toggle", "No Condition", "1", "DALI Group 3", "7", "2",
                                        "first"}));
    EXPECT_EQ(row_texts(functions(), 2),
              (std::vector<std::string>{"", "", "", "", "", "", "only a name"}));
    EXPECT_EQ(functions().text(250, fun_col::Function), "f250");
    EXPECT_EQ(row_texts(rules(), 1),
              (std::vector<std::string>{"[ ]", "Sensor", "Push Button", "5", "1", "2", "3", "4",
                                        "1 - first", "6", "2", "r", ""}));
    // Ticked as the compiler enables: exactly "Y".
    EXPECT_TRUE(rules().cell(2, rule_col::Enable).checked);
    EXPECT_FALSE(rules().cell(3, rule_col::Enable).checked);
    EXPECT_FALSE(rules().cell(4, rule_col::Enable).checked);
    EXPECT_EQ(rules().text(256, rule_col::DeviceSensor), "r256");
    EXPECT_FALSE(model.dali2.Do_Copy || model.dali2.Do_Copy_Fun);
    EXPECT_EQ(model.dali2.SelFunct()[1], "1 - first");
    EXPECT_EQ(model.dali2.SelFunct()[3], "3 - ");

    // A second load starts again from empty tables with every box ticked.
    write_text(dali2_path, dali2_xml("", ""));
    ASSERT_TRUE(model.load(devices_path, dali2_path));
    EXPECT_EQ(rules().text(256, rule_col::DeviceSensor), "");
    EXPECT_TRUE(rules().cell(1, rule_col::Enable).checked);
    EXPECT_EQ(functions().text(1, fun_col::Mnemonic), "");
}

// The "None" of Recall Level and of the first Function choice is shown in the language of the
// table; the files keep "None" and "0 - None", so they read the same in every language.
TEST_F(DaliAccessTest, NoneIsShownInTheLanguageAndWrittenAsTheFilesNone) {
    TextTable italian;
    italian.Build_Text_Table();
    italian.set(DaliDevices::text_no_recall, "Nessuno");
    italian.set(Dali2Tables::text_no_function, "Nessuna");
    model.devices.set_names(italian);
    model.dali2.set_texts(italian);
    write_text(devices_path, devices_file("<DALI_ID_DEVICE_7_RECALL_LEVEL>Recall Old Value Level "
                                          "for Switch</DALI_ID_DEVICE_7_RECALL_LEVEL>"));
    std::string rule = R"(<row Enable="Y" DeviceSensor="Sensor" Type="Push Button" )"
                       R"(ChannelNumber="5" Instance="1" Command="2" TimeSend="3" TimeOut="4" )"
                       R"(Function="0 - None" Position="6" NumBytes="2" Mnemonic="r"/>)";
    write_text(dali2_path, dali2_xml("", rule + rule));
    ASSERT_TRUE(model.load(devices_path, dali2_path));

    const Grid& devices = model.devices.grid();
    EXPECT_EQ(devices.text(1, dev_col::RecallLevel), "Nessuno");
    EXPECT_EQ(devices.text(8, dev_col::RecallLevel), "Recall Old Value Level for Switch");
    EXPECT_EQ(devices.column(dev_col::RecallLevel).items,
              (std::vector<std::string>{"Nessuno", "Recall Min-Max Level for Switch",
                                        "Recall Old Value Level for Switch"}));
    EXPECT_EQ(model.devices.recall_choices(), devices.column(dev_col::RecallLevel).items);
    EXPECT_EQ(rules().text(1, rule_col::Function), "0 - Nessuna");
    EXPECT_EQ(model.dali2.SelFunct()[0], "0 - Nessuna");
    EXPECT_FALSE(model.changed_since_load());

    // What is written is the file's None, whatever the language shows.
    rules().set_text(2, rule_col::Function, model.dali2.SelFunct()[0]);
    ASSERT_TRUE(model.Controllo_dati(italian));
    ASSERT_TRUE(model.save(devices_path, dali2_path));
    const std::string devices_written = read_text(devices_path);
    EXPECT_THAT(devices_written,
                HasSubstr("<DALI_ID_DEVICE_0_RECALL_LEVEL>None</DALI_ID_DEVICE_0_RECALL_LEVEL>"));
    EXPECT_THAT(devices_written, Not(HasSubstr("Nessuno")));
    const std::string dali2_written = read_text(dali2_path);
    EXPECT_THAT(dali2_written, Not(HasSubstr("Nessuna")));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(dali2_written.c_str()));
    for (const pugi::xml_node row : doc.first_child().child("DALI2_SetAccess_Rules").children())
        EXPECT_STREQ(row.attribute("Function").value(), "0 - None");

    // Another language: the cells that show None follow it.
    model.devices.set_names(texts);
    model.dali2.set_texts(texts);
    EXPECT_EQ(devices.text(1, dev_col::RecallLevel), "None");
    EXPECT_EQ(devices.text(8, dev_col::RecallLevel), "Recall Old Value Level for Switch");
    EXPECT_EQ(rules().text(1, rule_col::Function), "0 - None");
    EXPECT_EQ(rules().text(2, rule_col::Function), "0 - None");
    EXPECT_EQ(model.dali2.SelFunct()[0], "0 - None");
}

TEST_F(DaliAccessTest, ListsEndAtTheFirstBlankKeyCell) {
    fill_function(functions(), 1, "a");
    fill_function(functions(), 2, "b");
    fill_function(functions(), 4, "after the gap");
    functions().set_text(4, fun_col::Condition, ""); // would fail, but is not in the list
    fill_rule(rules(), 1);
    fill_rule(rules(), 2);
    rules().set_text(2, rule_col::DeviceSensor, "  ");
    fill_rule(rules(), 3);
    EXPECT_EQ(model.dali2.function_count(), 2);
    EXPECT_EQ(model.dali2.rule_count(), 1);
    EXPECT_EQ(shown(model.Controllo_dati(texts), texts), std::nullopt);

    const std::string saved = model.dali2.file_xml();
    EXPECT_THAT(saved, Not(HasSubstr("after the gap")));
    std::size_t rows = 0;
    for (std::size_t at = saved.find("<row "); at != std::string::npos;
         at = saved.find("<row ", at + 1))
        ++rows;
    EXPECT_EQ(rows, 3u) << saved;
}

TEST_F(DaliAccessTest, ChecksStopAtTheFirstFailureInTheirOrder) {
    struct Edit {
        Dali2Table table;
        int row;
        int col;
        const char* value;
    };
    const auto F = Dali2Table::functions;
    const auto R = Dali2Table::rules;
    const struct {
        const char* name;
        std::vector<Edit> edits;
        int text; // 0: passes
        int row;
        int number;
    } cases[] = {
        {"valid", {}, 0, 0, 0},
        {"condition blank", {{F, 2, fun_col::Condition, " "}}, 4950, 2, 0},
        {"button event without equal", {{F, 1, fun_col::Condition, "No Condition"}}, 4964, 1, 0},
        {"button event trimmed", {{F, 1, fun_col::Value, " Short Press "}}, 0, 0, 0},
        {"NAND event with AND",
         {{F, 2, fun_col::Value, "Vacant"}, {F, 2, fun_col::Condition, "AND Logic with Value"}},
         4965,
         2,
         0},
        {"NAND event with NAND",
         {{F, 2, fun_col::Value, "Presence Sensor"},
          {F, 2, fun_col::Condition, "NAND Logic with Value"}},
         0,
         0,
         0},
        {"AND event with NAND",
         {{F, 2, fun_col::Value, "Occupied"}, {F, 2, fun_col::Condition, "NAND Logic with Value"}},
         4966,
         2,
         0},
        {"value with comma", {{F, 2, fun_col::Value, "12,5"}}, 0, 0, 0},
        {"value with point", {{F, 2, fun_col::Value, "12.5"}}, 0, 0, 0},
        {"value of letters", {{F, 2, fun_col::Value, "twelve"}}, 4951, 2, 0},
        {"value empty", {{F, 2, fun_col::Value, ""}}, 4951, 2, 0},
        {"event names are exact", {{F, 2, fun_col::Value, "short press"}}, 4951, 2, 0},
        {"next beyond F", {{F, 1, fun_col::Next_Function, "3"}}, 4952, 1, 2},
        {"next 0", {{F, 1, fun_col::Next_Function, "0"}}, 0, 0, 0},
        {"next negative", {{F, 2, fun_col::Next_Function, "-1"}}, 4952, 2, 2},
        {"value check runs over every row before next",
         {{F, 1, fun_col::Next_Function, "9"}, {F, 2, fun_col::Value, "x"}},
         4951,
         2,
         0},
        {"functions before rules",
         {{F, 2, fun_col::Condition, ""}, {R, 1, rule_col::ChannelNumber, "99"}},
         4950,
         2,
         0},
        {"unticked rule is not checked",
         {{R, 2, rule_col::Enable, "N"}, {R, 2, rule_col::ChannelNumber, "99"}},
         0,
         0,
         0},
        {"sensor with a device type", {{R, 1, rule_col::Type, "Dimmer"}}, 4930, 1, 0},
        {"device type any case",
         {{R, 1, rule_col::DeviceSensor, "Device"}, {R, 1, rule_col::Type, "dIMMER"}},
         0,
         0,
         0},
        {"device with a sensor type", {{R, 1, rule_col::DeviceSensor, "Device"}}, 4929, 1, 0},
        {"neither is read as sensor", {{R, 1, rule_col::DeviceSensor, "x"}}, 0, 0, 0},
        {"channel 64", {{R, 2, rule_col::ChannelNumber, "64"}}, 4931, 2, 0},
        {"channel empty", {{R, 1, rule_col::ChannelNumber, ""}}, 4931, 1, 0},
        {"channel with a blank", {{R, 1, rule_col::ChannelNumber, " 5"}}, 4931, 1, 0},
        {"instance 32", {{R, 1, rule_col::Instance, "32"}}, 4932, 1, 0},
        {"command 256", {{R, 1, rule_col::Command, "256"}}, 4936, 1, 0},
        {"time send beyond", {{R, 1, rule_col::TimeSend, "100000001"}}, 4933, 1, 0},
        {"timeout negative", {{R, 1, rule_col::TimeOut, "-1"}}, 4934, 1, 0},
        {"function beyond F", {{R, 1, rule_col::Function, "3 - x"}}, 4953, 1, 2},
        {"function none", {{R, 1, rule_col::Function, "0 - None"}}, 0, 0, 0},
        {"function empty", {{R, 1, rule_col::Function, ""}}, 0, 0, 0},
        {"function without blank", {{R, 1, rule_col::Function, "2"}}, 0, 0, 0},
        {"function not a number", {{R, 1, rule_col::Function, "x - y"}}, 4953, 1, 2},
        {"position 1441", {{R, 1, rule_col::Position, "1441"}}, 4935, 1, 1440},
        {"channel before position",
         {{R, 1, rule_col::Position, "1441"}, {R, 1, rule_col::ChannelNumber, "64"}},
         4931,
         1,
         0},
    };
    for (const auto& c : cases) {
        Dali2Tables& d = model.dali2;
        d.clear();
        fill_function(functions(), 1, "a");
        functions().set_text(1, fun_col::Next_Function, "2");
        fill_function(functions(), 2, "b");
        functions().set_text(2, fun_col::Condition, "No Condition");
        functions().set_text(2, fun_col::Value, "7");
        fill_rule(rules(), 1);
        fill_rule(rules(), 2);
        for (const Edit& e : c.edits) {
            if (e.col == rule_col::Enable && e.table == R)
                rules().cell(e.row, e.col).checked = std::string(e.value) == "Y";
            else
                d.grid(e.table).set_text(e.row, e.col, e.value);
        }
        const auto failure = shown(model.Controllo_dati(texts), texts);
        if (c.text == 0)
            EXPECT_EQ(failure, std::nullopt) << c.name;
        else
            EXPECT_EQ(failure, message(c.text, c.row, c.number)) << c.name;
    }
    EXPECT_EQ(message(4952, 1, 2),
              "Functions - Error Row 1!! Next Function must be between 0 and 2");
}

TEST_F(DaliAccessTest, ACharacterXmlCannotCarryIsRefusedInAnyWrittenRow) {
    fill_function(functions(), 1, "a");
    fill_function(functions(), 2, "b");
    fill_rule(rules(), 1);
    fill_rule(rules(), 2);
    ASSERT_EQ(shown(model.Controllo_dati(texts), texts), std::nullopt);
    // An unticked rule is written too, so its cells count.
    rules().cell(2, rule_col::Enable).checked = false;
    rules().set_text(2, rule_col::Mnemonic, std::string("door\x01"));
    EXPECT_EQ(shown(model.Controllo_dati(texts), texts),
              texts[1040] + "Mnemonic" + texts[1041] + "2");
    const auto failure = model.dali2.first_failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->column, rule_col::Mnemonic);
    // A range failure comes first.
    rules().set_text(1, rule_col::Command, "256");
    EXPECT_EQ(shown(model.Controllo_dati(texts), texts), message(4936, 1, 0));
}

TEST_F(DaliAccessTest, PickingAnEventSetsTheConditionItNeeds) {
    const struct {
        const char* value;
        const char* condition;
    } cases[] = {
        {"Short Press", "When Equal to Value"}, {"Button Stuck", "When Equal to Value"},
        {"Vacant", "NAND Logic with Value"},    {"Presence Sensor", "NAND Logic with Value"},
        {"Occupied", "AND Logic with Value"},   {"Movement Sensor", "AND Logic with Value"},
        {"12", "XOR Logic with Value"},         {"vacant", "XOR Logic with Value"},
    };
    for (const auto& c : cases) {
        // Starts from a condition none of the events asks for, so a case that must leave the cell
        // alone differs from one that sets it.
        functions().set_text(3, fun_col::Condition, "XOR Logic with Value");
        // Button events need equality, while the other two groups need NAND or AND logic. A number
        // belongs to no group, and neither does "vacant", because the names are matched with their
        // case; both leave the condition as it was.
        model.dali2.SetConditionOnEvent(c.value, 3);
        EXPECT_EQ(functions().text(3, fun_col::Condition), c.condition) << c.value;
    }
    EXPECT_EQ(dali2_items::value_events().size(), 17u);
    // 64 channels, 16 groups and broadcast make 81. Group 1 at index 64 has the same number as its
    // code in the compiled tables.
    EXPECT_EQ(dali2_items::channels().size(), 81u);
    EXPECT_EQ(dali2_items::channels()[64], "DALI Group 1");
}

TEST_F(DaliAccessTest, TypeChoicesFollowDevSen) {
    rules().set_text(1, rule_col::DeviceSensor, "Device");
    rules().set_text(2, rule_col::DeviceSensor, "Sensor");
    // The choices depend on the exact text, so lower case gives an empty list. The check is more
    // lenient and treats a text that is neither Device nor Sensor as a sensor.
    rules().set_text(3, rule_col::DeviceSensor, "device");
    EXPECT_EQ(model.dali2.type_items(1).size(), 10u);
    EXPECT_EQ(model.dali2.type_items(2).front(), "Generic Input");
    EXPECT_TRUE(model.dali2.type_items(3).empty());
}

// What counts as a change is the data each table holds against what the load gave it, so an
// edit undone by hand is none.
TEST_F(DaliAccessTest, ChangedSinceLoadComparesTheData) {
    // Both sections are needed for the load to succeed, even though the rules hold nothing. The
    // devices file is absent, so the devices are compared with their starting values.
    write_text(dali2_path, "<DALI2_Access><DALI2_Functions_Rules><row Function=\"Toggle\"/>"
                           "</DALI2_Functions_Rules><DALI2_SetAccess_Rules/></DALI2_Access>");
    ASSERT_TRUE(model.load(devices_path, dali2_path));
    EXPECT_FALSE(model.changed_since_load());
    // Each entry makes its change when called with true and takes it back with false. The value it
    // goes back to must be the one the load gave: a ticked box, Toggle, and N. Rule row 9 lies
    // beyond the end of the list, so data that would not be saved still counts as a change.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> edits = {
        {"a rule's box", [&](bool on) { rules().cell(9, rule_col::Enable).checked = !on; }},
        {"a function's text",
         [&](bool on) { functions().set_text(1, fun_col::Function, on ? "Off" : "Toggle"); }},
        {"a device",
         [&](bool on) { model.devices.grid().set_text(64, dev_col::Enable, on ? "Y" : "N"); }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        edit(true);
        EXPECT_TRUE(model.changed_since_load());
        edit(false);
        EXPECT_FALSE(model.changed_since_load());
        // The edit is made again so that the load has something to discard; afterwards the tables
        // and the state they are compared with must both be those of the file.
        edit(true);
        ASSERT_TRUE(model.load(devices_path, dali2_path));
        EXPECT_FALSE(model.changed_since_load()) << "a new load is the new start";
    }
}

TEST_F(DaliAccessTest, SaveWritesBothFilesInTheirShape) {
    model.devices.set_all(dev_col::Enable, "Y");
    // Row 3 is device 2. Its Enable is in lower case with blanks around it and must still be
    // written as 1.
    model.devices.grid().set_text(3, dev_col::Enable, " y ");
    model.devices.grid().set_text(4, dev_col::Enable, "N");
    // Device 3 is switched off but keeps its other two settings, so they have to be written
    // without regard to Enable.
    model.devices.grid().set_text(4, dev_col::MinMaxValue, "Y");
    model.devices.grid().set_text(4, dev_col::RecallLevel, "Recall Min-Max Level for Switch");
    // The mnemonic holds characters that XML reserves, so it comes back unchanged only if they are
    // escaped when written.
    fill_function(functions(), 1, "a & <b>");
    fill_rule(rules(), 1);
    fill_rule(rules(), 2);
    rules().cell(2, rule_col::Enable).checked = false;
    // An empty cell must still give an attribute; the list expected for this row ends with an
    // empty Mnemonic.
    rules().set_text(2, rule_col::Mnemonic, "");
    // The old file holds an element the model does not know. The count of 192 below leaves no
    // place for it, so saving writes the file anew and does not merge.
    write_text(devices_path, devices_file("<Extra>kept?</Extra>"));
    ASSERT_TRUE(model.save(devices_path, dali2_path));

    // Comments have to be asked for, as pugixml drops them by default and the version note after
    // the root element would not be found.
    pugi::xml_document devices;
    ASSERT_TRUE(
        devices.load_file(devices_path.c_str(), pugi::parse_default | pugi::parse_comments));
    EXPECT_STREQ(devices.first_child().name(), "DALI_Access");
    EXPECT_STREQ(devices.first_child().next_sibling().value(), "SW_VERSION = 1.305");
    std::vector<std::string> names, values;
    for (pugi::xml_node e : devices.first_child().children()) {
        names.emplace_back(e.name());
        values.emplace_back(e.text().get());
    }
    // Three elements for each of 64 devices. Those of device n start at index 3 * n, so device 3
    // has 9 to 11 and the last element is 63 * 3 + 2 = 191.
    ASSERT_EQ(names.size(), 192u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 9, names.begin() + 12),
              (std::vector<std::string>{"DALI_ID_DEVICE_3", "DALI_ID_DEVICE_3_MIN_MAN_VALUE",
                                        "DALI_ID_DEVICE_3_RECALL_LEVEL"}));
    EXPECT_EQ(names[191], "DALI_ID_DEVICE_63_RECALL_LEVEL");
    // Indexes 6 to 11 are devices 2 and 3: the first enabled by " y ", the second off with its
    // flag and recall level set.
    EXPECT_EQ(
        std::vector<std::string>(values.begin() + 6, values.begin() + 12),
        (std::vector<std::string>{"1", "0", "None", "0", "1", "Recall Min-Max Level for Switch"}));

    pugi::xml_document dali2;
    ASSERT_TRUE(dali2.load_file(dali2_path.c_str(), pugi::parse_default | pugi::parse_comments));
    const pugi::xml_node root = dali2.first_child();
    EXPECT_STREQ(root.name(), "DALI2_Access");
    EXPECT_STREQ(root.next_sibling().value(), "SW_VERSION = 1.305");
    EXPECT_STREQ(root.first_child().name(), "DALI2_Functions_Rules");
    EXPECT_STREQ(root.last_child().name(), "DALI2_SetAccess_Rules");
    // Collected in file order and compared as a list, so the order of the attributes is fixed as
    // well as their values.
    std::vector<std::string> attributes;
    for (pugi::xml_attribute a : root.first_child().first_child().attributes())
        attributes.push_back(std::string(a.name()) + "=" + a.value());
    EXPECT_EQ(attributes,
              (std::vector<std::string>{"Function=Dim Up", "Condition=When Equal to Value",
                                        "Value=Short Press", "Channel=DALI Channel 1", "Val=10",
                                        "Next_Function=", "Mnemonic=a & <b>"}));
    attributes.clear();
    // The last rule is the unticked one: it is written with Enable=N and not left out, so a saved
    // project keeps rules that are switched off.
    for (pugi::xml_attribute a : root.last_child().last_child().attributes())
        attributes.push_back(std::string(a.name()) + "=" + a.value());
    EXPECT_EQ(attributes,
              (std::vector<std::string>{"Enable=N", "DeviceSensor=Sensor", "Type=Push Button",
                                        "ChannelNumber=5", "Instance=1", "Command=255",
                                        "TimeSend=100000000", "TimeOut=0", "Function=2 - b",
                                        "Position=1440", "NumBytes=1", "Mnemonic="}));

    // What is written reads back as it was.
    DaliAccess again;
    ASSERT_TRUE(again.load(devices_path, dali2_path));
    model.devices.grid().set_text(3, dev_col::Enable, "Y"); // " y " counts as Y
    // Covers the whole device table, since every device is written whatever it is set to.
    for (int row = 1; row <= 64; ++row)
        EXPECT_EQ(row_texts(again.devices.grid(), row), row_texts(model.devices.grid(), row))
            << row;
    // Goes past the filled rows on purpose: row 3 has to come back empty, with the ticked box an
    // unused rule starts with.
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(row_texts(again.dali2.rules(), row), row_texts(rules(), row)) << row;
        EXPECT_EQ(row_texts(again.dali2.functions(), row), row_texts(functions(), row)) << row;
    }
}

TEST_F(DaliAccessTest, AFailedSaveLeavesBothFilesAsTheyWere) {
    // The stages of a write at which a failure can be forced. A stage added to WriteStep has to be
    // listed here as well, or a failure in it goes untested.
    const WriteStep steps[] = {WriteStep::create,     WriteStep::write,  WriteStep::sync,
                               WriteStep::close,      WriteStep::backup, WriteStep::rename,
                               WriteStep::sync_folder};
    // Gives the model something that differs from the old contents, so a file that was replaced
    // would be noticed.
    fill_function(functions(), 1, "new");
    for (const WriteStep step : steps) {
        // The two files belong together, so a failure on either must leave both with their old
        // contents, including the one whose own write went well.
        for (const char* failing : {"DALI_Access.xml", "DALI2_Access.xml"}) {
            write_text(devices_path, "old devices");
            write_text(dali2_path, "old rules");
            // Fails one stage of one file. For sync_folder the name is not compared, because that
            // stage concerns the folder and not a single file. The values are captured by copy, so
            // the hook does not depend on the loop variables.
            set_write_fault_hook([step, failing](WriteStep s, const fs::path& path) {
                return s == step && (s == WriteStep::sync_folder || path.filename() == failing);
            });
            const WriteResult result = model.save(devices_path, dali2_path);
            // The hook stays in force until it is replaced, so it is removed before the files are
            // read and set up again.
            set_write_fault_hook({});
            EXPECT_FALSE(result.ok()) << static_cast<int>(step) << failing;
            EXPECT_EQ(read_text(devices_path), "old devices") << static_cast<int>(step) << failing;
            EXPECT_EQ(read_text(dali2_path), "old rules") << static_cast<int>(step) << failing;
        }
    }
    // The same save works once nothing fails, which shows that the failures above came from the
    // hook and that the earlier attempts left nothing in the way.
    ASSERT_TRUE(model.save(devices_path, dali2_path));
    EXPECT_THAT(read_text(dali2_path), HasSubstr("Mnemonic=\"new\""));
}

TEST_F(DaliAccessTest, RowButtonsMoveTheBoxAndRefuseAPasteFromTheOtherTable) {
    // Stands in for the message boxes: it hands out the answers given in advance and records what
    // was shown.
    ScriptedPrompter prompter;
    RowClipboard clipboard;
    Dali2Tables& d = model.dali2;
    fill_rule(rules(), 1);
    fill_rule(rules(), 2);
    rules().cell(2, rule_col::Enable).checked = false;
    rules().set_text(2, rule_col::Mnemonic, "second");
    fill_function(functions(), 1, "f1");

    // Delete asks with the row number; the unticked box moves up with its row, and the new
    // last row is ticked and read-only.
    prompter.answers = {true};
    EXPECT_TRUE(d.delete_row(Dali2Table::rules, 1, prompter, texts));
    EXPECT_EQ(prompter.shown.back().text, "Are you sure to delete the Row number 1");
    // Row 2 was the unticked one, so after the deletion its box and its text must both be found in
    // row 1. The box is stored apart from the texts and could be left behind.
    EXPECT_FALSE(rules().cell(1, rule_col::Enable).checked);
    EXPECT_EQ(rules().text(1, rule_col::Mnemonic), "second");
    EXPECT_TRUE(rules().cell(256, rule_col::Enable).checked);
    EXPECT_TRUE(rules().cell(256, rule_col::Mnemonic).read_only);
    // An inserted row starts with a ticked box, and the row that stood there moves down to 2 with
    // its contents.
    d.insert_row(Dali2Table::rules, 1);
    EXPECT_TRUE(rules().cell(1, rule_col::Enable).checked);
    EXPECT_EQ(rules().text(2, rule_col::Mnemonic), "second");

    // Nothing copied in this table yet: 1102. Copied from the other table: 1101.
    prompter.shown.clear();
    // The clipboard is still unused, so the paste is refused and the row stays as it is.
    EXPECT_FALSE(d.paste_row(Dali2Table::rules, 3, clipboard, prompter, texts));
    d.copy_row(Dali2Table::rules, 2, clipboard);
    // The clipboard holds texts, so the unticked box travels as N in the first place, the same
    // letter the file uses.
    EXPECT_EQ(clipboard.texts.front(), "N");
    // Replaces the rule in the clipboard by a function row, while the mark that a rule was copied
    // stays set.
    d.copy_row(Dali2Table::functions, 1, clipboard);
    EXPECT_TRUE(d.Do_Copy && d.Do_Copy_Fun) << "a copy leaves the other mark";
    // Refused for another reason than before: the mark for rules is set, but the row in the
    // clipboard comes from the functions table.
    EXPECT_FALSE(d.paste_row(Dali2Table::rules, 3, clipboard, prompter, texts));
    // Exactly two messages, in the order of the two refusals; the copies in between showed
    // nothing.
    EXPECT_EQ(prompter.shown,
              (std::vector<ScriptedPrompter::Shown>{{'E', texts[1102]}, {'E', texts[1101]}}));
    EXPECT_TRUE(d.paste_row(Dali2Table::functions, 2, clipboard, prompter, texts));
    EXPECT_EQ(functions().text(2, fun_col::Mnemonic), "f1");

    // A rule copied and pasted keeps its unticked box.
    d.copy_row(Dali2Table::rules, 2, clipboard);
    // The target row had a ticked box, so the paste has to clear it and not merely leave it alone.
    EXPECT_TRUE(d.paste_row(Dali2Table::rules, 5, clipboard, prompter, texts));
    EXPECT_FALSE(rules().cell(5, rule_col::Enable).checked);
    EXPECT_EQ(rules().text(5, rule_col::Mnemonic), "second");
}

// What the dialog saves, the compiler turns into bank 3 with every value entered.
TEST_F(DaliAccessTest, SavedTablesCompileToTheValuesEntered) {
    Grid& devices = model.devices.grid();
    const struct {
        int n;
        const char* enable;
        const char* min_max;
        const char* recall;
        std::vector<std::string> flags;
    } device_cases[] = {
        {0,
         "Y",
         "Y",
         "Recall Min-Max Level for Switch",
         {"enabled", "min-max value", "recall min-max"}},
        {5, "Y", "N", "Recall Old Value Level for Switch", {"enabled", "recall old value"}},
        {10, "N", "Y", "None", {"min-max value"}},
        {63, "Y", "N", "None", {"enabled"}},
    };
    for (const auto& c : device_cases) {
        devices.set_text(c.n + 1, dev_col::Enable, c.enable);
        devices.set_text(c.n + 1, dev_col::MinMaxValue, c.min_max);
        devices.set_text(c.n + 1, dev_col::RecallLevel, c.recall);
    }

    const std::vector<std::vector<std::string>> function_rows = {
        {"Dim Up", "When Equal to Value", "Long Press Stop", "DALI Group 3", "200", "2", "a"},
        {"Set Out", "NAND Logic with Value", "Vacant", "DALI Broadcast", "0", "0", "b"},
        {"Addition", "When Greater to Value", "12,5", "DALI Channel 12", "7", "", "c"},
    };
    for (std::size_t r = 0; r < function_rows.size(); ++r) {
        for (int c = 1; c < fun_col::count; ++c)
            functions().set_text(static_cast<int>(r) + 1, c, function_rows[r][c - 1]);
    }
    const std::vector<std::vector<std::string>> rule_rows = {
        {"Sensor", "Push Button", "5", "1", "9", "100", "200", "1 - a", "3", "2", "r1"},
        {"Device", "Dimmer", "63", "31", "255", "100000000", "0", "0 - None", "0", "1", "r2"},
        {"Sensor", "Occupancy Sensor", "1", "1", "1", "1", "1", "3 - c", "1440", "1", "off"},
        {"Sensor", "Light Sensor", "0", "0", "0", "0", "0", "2 - b", "7", "1", "r4"},
    };
    for (std::size_t r = 0; r < rule_rows.size(); ++r) {
        for (int c = rule_col::DeviceSensor; c <= rule_col::Mnemonic; ++c)
            rules().set_text(static_cast<int>(r) + 1, c, rule_rows[r][c - rule_col::DeviceSensor]);
    }
    rules().cell(3, rule_col::Enable).checked = false;
    ASSERT_EQ(shown(model.Controllo_dati(texts), texts), std::nullopt);
    ASSERT_TRUE(model.save(devices_path, dali2_path));

    const CompileResult compiled = compile_project(ProjectFiles::in(dir.path()));
    ASSERT_TRUE(compiled) << compiled.reason();
    InspectOptions options;
    options.dali2_rule_count = 3;
    const InspectResult bank3 = inspect_bank3(compiled->bank3, options);
    ASSERT_TRUE(bank3) << bank3.reason();
    EXPECT_EQ(bank3->find("warnings"), nullptr);
    const auto name = [](const InspectNode& node, const char* key) {
        const auto& names = node.at(key).names();
        return names.empty() ? std::string() : names.front();
    };
    const auto integer = [](const InspectNode& node, const char* key) {
        return std::to_string(node.at(key).as_integer());
    };

    const InspectNode& served = bank3->at("devices");
    ASSERT_EQ(served.items().size(), std::size(device_cases));
    for (std::size_t i = 0; i < std::size(device_cases); ++i) {
        EXPECT_EQ(served.at(i).at("short_address").as_integer(), device_cases[i].n);
        EXPECT_EQ(served.at(i).at("flags").names(), device_cases[i].flags) << device_cases[i].n;
    }

    const InspectNode& compiled_functions = bank3->at("functions");
    ASSERT_EQ(compiled_functions.items().size(), 3u);
    const double values[] = {12, 2, 12.5};
    for (std::size_t r = 0; r < 3; ++r) {
        const InspectNode& f = compiled_functions.at(r);
        const auto& entered = function_rows[r];
        EXPECT_EQ(f.at("entry").as_integer(), static_cast<std::int64_t>(r + 1));
        EXPECT_EQ(name(f, "Function"), entered[0]);
        EXPECT_EQ(name(f, "Condition"), entered[1]);
        EXPECT_EQ(f.at("Value").as_real(), values[r]) << r;
        EXPECT_EQ(name(f, "Channel"), entered[3]);
        EXPECT_EQ(integer(f, "Val"), entered[4]);
        EXPECT_EQ(integer(f, "Next_Function"), entered[5].empty() ? "0" : entered[5]);
    }

    // The unticked third rule takes no entry.
    const InspectNode& compiled_rules = bank3->at("rules");
    ASSERT_EQ(compiled_rules.items().size(), 3u);
    for (const auto& [entry, r] : {std::pair(0, 0), std::pair(1, 1), std::pair(2, 3)}) {
        const InspectNode& rule = compiled_rules.at(static_cast<std::size_t>(entry));
        const auto& entered = rule_rows[static_cast<std::size_t>(r)];
        EXPECT_EQ(name(rule, "DeviceSensor"), entered[0]) << entry;
        EXPECT_EQ(name(rule, "Type"), entered[1]) << entry;
        EXPECT_EQ(integer(rule, "ChannelNumber"), entered[2]) << entry;
        EXPECT_EQ(integer(rule, "Instance"), entered[3]) << entry;
        EXPECT_EQ(integer(rule, "Command"), entered[4]) << entry;
        EXPECT_EQ(integer(rule, "TimeSend"), entered[5]) << entry;
        EXPECT_EQ(integer(rule, "TimeOut"), entered[6]) << entry;
        EXPECT_EQ(integer(rule, "Function"), entered[7].substr(0, 1)) << entry;
        EXPECT_EQ(integer(rule, "Position"), entered[8]) << entry;
        EXPECT_EQ(rule.at("Rule_Flags").names().size(), entered[9] == "2" ? 1u : 0u) << entry;
    }
}
