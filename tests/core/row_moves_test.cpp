// Row operations that must not lose or rewire typed work: references to a DALI-2 function
// follow it when the Functions table's rows move, and OK knows which typed rows lie below the
// first empty row of a list and would not be saved.

#include "core/dali/dali2_tables.h"
#include "core/mqtt/mqtt_topics.h"

#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane::core;
using corvane::test::ScriptedPrompter;

namespace {

// Functions 1 to 4, chained 1 -> 3 -> 4, and rules running functions 2, 3 and 4.
class FunctionMovesTest : public ::testing::Test {
protected:
    TextTable texts;
    Dali2Tables tables;
    ScriptedPrompter prompter;
    RowClipboard clipboard;

    void SetUp() override {
        texts.Build_Text_Table();
        Grid& f = tables.functions();
        const char* mnemonics[] = {"On warm", "Off", "Dim", "Scene"};
        const char* next[] = {"3", "0", "4", ""};
        for (int row = 1; row <= 4; ++row) {
            f.set_text(row, fun_col::Function, "Dim Up");
            f.set_text(row, fun_col::Condition, "When Equal to Value");
            f.set_text(row, fun_col::Value, "Short Press");
            f.set_text(row, fun_col::Next_Function, next[row - 1]);
            f.set_text(row, fun_col::Mnemonic, mnemonics[row - 1]);
        }
        Grid& r = tables.rules();
        const char* functions[] = {"2 - Off", "3 - Dim", "4 - Scene", "0 - None"};
        for (int row = 1; row <= 4; ++row) {
            r.set_text(row, rule_col::DeviceSensor, "Sensor");
            r.set_text(row, rule_col::Type, "Push Button");
            for (int c : {rule_col::ChannelNumber, rule_col::Instance, rule_col::Command,
                          rule_col::TimeSend, rule_col::TimeOut, rule_col::Position})
                r.set_text(row, c, "1");
            r.set_text(row, rule_col::Function, functions[row - 1]);
        }
    }

    std::vector<std::string> next_functions() const {
        std::vector<std::string> out;
        for (int row = 1; row <= 5; ++row)
            out.push_back(tables.functions().text(row, fun_col::Next_Function));
        return out;
    }
    std::vector<std::string> rule_functions() const {
        std::vector<std::string> out;
        for (int row = 1; row <= 4; ++row)
            out.push_back(tables.rules().text(row, rule_col::Function));
        return out;
    }
    std::optional<std::string> check() const {
        const Result<> checked = tables.Controllo_dati(texts);
        if (checked) return std::nullopt;
        return message_text(texts, checked.failure());
    }
};

TEST_F(FunctionMovesTest, InsertingAFunctionRowRenumbersTheReferencesBelowIt) {
    tables.insert_row(Dali2Table::functions, 2);
    // Function 1 moved nowhere; 2, 3 and 4 moved one down; the name parts stay.
    EXPECT_EQ(next_functions(), (std::vector<std::string>{"4", "", "0", "5", ""}));
    EXPECT_EQ(rule_functions(),
              (std::vector<std::string>{"3 - Off", "4 - Dim", "5 - Scene", "0 - None"}));
    EXPECT_EQ(tables.reference_changes(), (ReferenceChanges{5, 0}));
}

TEST_F(FunctionMovesTest, DeletingAFunctionEmptiesItsReferencesAndOkNamesThem) {
    prompter.answers = {true};
    ASSERT_TRUE(tables.delete_row(Dali2Table::functions, 3, prompter, texts));
    // 3 is gone: the chain 1 -> 3 and the rule that ran it are emptied; 4 is now 3.
    EXPECT_EQ(next_functions(), (std::vector<std::string>{"", "0", "", "", ""}));
    EXPECT_EQ(rule_functions(), (std::vector<std::string>{"2 - Off", "", "3 - Scene", "0 - None"}));
    EXPECT_EQ(tables.reference_changes(), (ReferenceChanges{1, 2}));
    // The moved row 4 -> 3 took its own Next Function ("" stays ""), and the emptied references
    // are named in turn until another function is chosen.
    EXPECT_EQ(check(), fill_numbers(texts[5005], {1}));
    tables.functions().set_text(1, fun_col::Next_Function, "0");
    EXPECT_EQ(check(), fill_numbers(texts[5006], {2}));
    tables.rules().set_text(2, rule_col::Function, "1 - On warm");
    EXPECT_EQ(check(), std::nullopt);
}

TEST_F(FunctionMovesTest, AnEmptiedReferenceMovesWithItsRow) {
    prompter.answers = {true, true};
    ASSERT_TRUE(tables.delete_row(Dali2Table::functions, 3, prompter, texts));
    // Rule 2 lost its function; a rule inserted above it pushes it to row 3.
    tables.insert_row(Dali2Table::rules, 1);
    EXPECT_EQ(tables.reference_changes(), ReferenceChanges{});
    tables.rules().set_text(1, rule_col::DeviceSensor, "Sensor");
    tables.rules().set_text(1, rule_col::Type, "Push Button");
    for (int c : {rule_col::ChannelNumber, rule_col::Instance, rule_col::Command,
                  rule_col::TimeSend, rule_col::TimeOut, rule_col::Position})
        tables.rules().set_text(1, c, "1");
    tables.functions().set_text(1, fun_col::Next_Function, "0");
    EXPECT_EQ(check(), fill_numbers(texts[5006], {3}));
}

TEST_F(FunctionMovesTest, PastingOverAFunctionEmptiesItsReferencesButKeepsThePastedText) {
    tables.copy_row(Dali2Table::functions, 1, clipboard); // Next Function "3"
    prompter.answers = {true};                            // overwrite the row in use
    ASSERT_TRUE(tables.paste_row(Dali2Table::functions, 3, clipboard, prompter, texts));
    // Row 1 pointed at the old function 3: emptied. The pasted row keeps its "3" as copied.
    EXPECT_EQ(next_functions(), (std::vector<std::string>{"", "0", "3", "", ""}));
    EXPECT_EQ(rule_functions(), (std::vector<std::string>{"2 - Off", "", "4 - Scene", "0 - None"}));
    EXPECT_EQ(tables.reference_changes(), (ReferenceChanges{0, 2}));

    // Pasting into an empty row moves nothing.
    ASSERT_TRUE(tables.paste_row(Dali2Table::functions, 6, clipboard, prompter, texts));
    EXPECT_EQ(tables.reference_changes(), ReferenceChanges{});
}

TEST_F(FunctionMovesTest, TextsThatNameNoFunctionRowAreLeftAlone) {
    Grid& r = tables.rules();
    r.set_text(1, rule_col::Function, "x - Off");
    r.set_text(2, rule_col::Function, " 3 - Dim"); // the check reads no number here either
    r.set_text(3, rule_col::Function, "251 - beyond");
    tables.insert_row(Dali2Table::functions, 1);
    EXPECT_EQ(rule_functions(),
              (std::vector<std::string>{"x - Off", " 3 - Dim", "251 - beyond", "0 - None"}));
}

TEST_F(FunctionMovesTest, ANegativeFunctionIsRefusedEvenInARuleThatIsNotTicked) {
    // The compiler would store "-1 " as 4294967295, ticked or not.
    tables.rules().cell(4, rule_col::Enable).checked = false;
    tables.rules().set_text(4, rule_col::Function, "-1 ");
    EXPECT_EQ(check(), fill_numbers(texts[4953], {4, 4}));
    tables.rules().set_text(4, rule_col::Function, "0 - None");
    EXPECT_EQ(check(), std::nullopt);
}

TEST_F(FunctionMovesTest, TheLastFunctionPushedOutByAnInsertIsGone) {
    Grid& f = tables.functions();
    f.set_text(Dali2Tables::function_rows, fun_col::Function, "Dim Up");
    f.set_text(1, fun_col::Next_Function, "250");
    tables.insert_row(Dali2Table::functions, 5);
    EXPECT_EQ(f.text(1, fun_col::Next_Function), "");
    EXPECT_EQ(tables.reference_changes().cleared, 1);
}

TEST(RowsLeftOut, TypedRowsBelowTheFirstEmptyRowAreNamed) {
    Dali2Tables tables;
    Grid& f = tables.functions();
    f.set_text(1, fun_col::Function, "Dim Up");
    EXPECT_EQ(tables.rows_left_out(Dali2Table::functions), std::nullopt);
    f.set_text(3, fun_col::Mnemonic, "typed");
    for (int row : {5, 6, 7})
        f.set_text(row, fun_col::Function, "Dim Up");
    f.set_text(9, fun_col::Value, "  "); // blanks are not something typed
    EXPECT_EQ(tables.rows_left_out(Dali2Table::functions), (RowsLeftOut{2, {3, 5, 6, 7}}));
    EXPECT_EQ(row_runs({3, 5, 6, 7}), "3, 5-7");

    // Every rule is ticked from the start; a tick alone is not typed work.
    Grid& r = tables.rules();
    r.cell(5, rule_col::Enable).checked = false;
    EXPECT_EQ(tables.rows_left_out(Dali2Table::rules), std::nullopt);
    r.set_text(5, rule_col::DeviceSensor, "Sensor");
    EXPECT_EQ(tables.rows_left_out(Dali2Table::rules), (RowsLeftOut{1, {5}}));

    MqttTopics topics;
    Grid& p = topics.publish();
    // "N" in the check cells and FormatHex is what a row read from a file holds untouched.
    for (int c : {pub_col::FormatHex, pub_col::OnChange, pub_col::OnCMD, pub_col::OnTimer})
        p.set_text(2, c, "N");
    EXPECT_EQ(topics.rows_left_out(), std::nullopt);
    p.set_text(2, pub_col::OnTimer, "Y");
    EXPECT_EQ(topics.rows_left_out(), (RowsLeftOut{1, {2}}));
    p.set_text(2, pub_col::OnTimer, "N");
    p.set_text(100, pub_col::Template, "$VALUE$");
    EXPECT_EQ(topics.rows_left_out(), (RowsLeftOut{1, {100}}));

    TextTable texts;
    texts.Build_Text_Table();
    EXPECT_EQ(rows_left_out_question(texts, "MQTT Publish", RowsLeftOut{1, {2, 3, 100}}),
              "MQTT Publish: row 1 is empty and ends the list, so the rows below it that hold "
              "data (2-3, 100) will not be saved. Save without them? No goes back to the empty "
              "row.");
}

} // namespace
