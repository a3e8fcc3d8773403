// Numbers the converter would receive other than typed: each field kept to fewer bits than can
// be typed, or given a fallback for a text that does not convert. For every such field, the
// values at its limits reach the converter as typed; one past them, and a text that is no
// number, are refused by the window that shows the field and reported by the project check
// with the value the bank holds instead.

#include "core/check/project_check.h"
#include "core/commsettings/pargen_check.h"
#include "core/dali/dali2_tables.h"
#include "core/image/compiler.h"
#include "core/image/number_fields.h"
#include "core/mqtt/mqtt_topics.h"

#include "test_project.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace corvane::core {
namespace {

// How the window that edits a field treats it.
enum class Window {
    none,     // no window shows the field: only the project check sees it
    whole,    // the window accepts the field's whole range and refuses the rest
    narrower, // the window's own range lies inside the field's: it refuses past the field too
};

// One row says what the bank holds for the three wrong texts tried on a field. For Ethernet_IP1,
// kept in one byte with the fallback 192: -1 keeps its low eight bits, 255; 256 keeps 0; "abc"
// does not convert and gives 192.
struct FieldCase {
    // Compared with NumberField::place() letter for letter, so it has to be spelled as the field
    // list spells it.
    std::string place;   // element, or section.attribute
    std::string high;    // the field's largest value that arrives as typed
    std::uint32_t below; // stored for -1
    std::uint32_t above; // stored for high + 1
    std::uint32_t junk;  // stored for "abc"
    Window window;
    // Stays 0 for ParGen elements, which window_refusal finds by name, and for fields without a
    // window, which never get that far.
    int column = 0; // the window's column, for a table
};

// What -1 becomes in an unsigned field of 32 bits: 2^32 - 1.
constexpr std::uint32_t u32_minus_one = 4294967295u;
// The largest text that converts for the fields kept in 32 bits. One more, 2147483648, does not
// convert, so the rows that use it have the same number for above and for junk. It must stay
// defined before cases, which copies it: objects of one source file are initialised in the order
// they are written.
const std::string int_max = "2147483647";

// Has to name every field of all_number_fields(); the first test compares the two sets of places.
// A new field therefore needs a row here, with the values the bank really holds and not the ones
// that would be sensible.
const FieldCase cases[] = {
    {"MQTT_Server_Port", "65535", 65535, 0, 1883, Window::whole},
    {"MQTT_Keep_Alive", "65535", 65535, 0, 0, Window::whole},
    // A number past the reader's range does not convert: the fallback is stored.
    {"MQTT_ASync_Send_Time", int_max, u32_minus_one, 10, 10, Window::none},
    {"Ethernet_IP1", "255", 255, 0, 192, Window::whole},
    {"Ethernet_IP2", "255", 255, 0, 168, Window::whole},
    {"Ethernet_IP3", "255", 255, 0, 0, Window::whole},
    {"Ethernet_IP4", "255", 255, 0, 10, Window::whole},
    {"Ethernet_SM1", "255", 255, 0, 255, Window::whole},
    {"Ethernet_SM2", "255", 255, 0, 255, Window::whole},
    {"Ethernet_SM3", "255", 255, 0, 255, Window::whole},
    {"Ethernet_SM4", "255", 255, 0, 0, Window::whole},
    {"Ethernet_GAT1", "255", 255, 0, 192, Window::whole},
    {"Ethernet_GAT2", "255", 255, 0, 168, Window::whole},
    {"Ethernet_GAT3", "255", 255, 0, 0, Window::whole},
    {"Ethernet_GAT4", "255", 255, 0, 1, Window::whole},
    {"Ethernet_DNS1", "255", 255, 0, 8, Window::whole},
    {"Ethernet_DNS2", "255", 255, 0, 8, Window::whole},
    {"Ethernet_DNS3", "255", 255, 0, 8, Window::whole},
    {"Ethernet_DNS4", "255", 255, 0, 8, Window::whole},
    {"NTP_Poll_Time", int_max, u32_minus_one, 1000, 1000, Window::narrower},
    // The window accepts 0 and 65535 and refuses only 10000 inside them.
    {"DALI_CONSOLE_PORT", "65535", 65535, 0, 10001, Window::whole},
    {"MQTT_Publish.Dimension", "65535", 65535, 0, 4, Window::none},
    {"MQTT_Publish.Time", int_max, u32_minus_one, 0, 0, Window::narrower, pub_col::Time},
    {"MQTT_Subscribe.Dimension", int_max, u32_minus_one, 4, 4, Window::none},
    {"MQTT_Subscribe.Position", int_max, u32_minus_one, 0, 0, Window::none},
    {"DALI2_Functions_Rules.Val", "255", 255, 0, 0, Window::whole, fun_col::Brightness},
    {"DALI2_Functions_Rules.Next_Function", "255", 255, 0, 0, Window::narrower,
     fun_col::Next_Function},
    {"DALI2_SetAccess_Rules.ChannelNumber", "255", 255, 0, 0, Window::narrower,
     rule_col::ChannelNumber},
    {"DALI2_SetAccess_Rules.Instance", "255", 255, 0, 0, Window::narrower, rule_col::Instance},
    {"DALI2_SetAccess_Rules.Command", "255", 255, 0, 0, Window::whole, rule_col::Command},
    {"DALI2_SetAccess_Rules.TimeSend", int_max, u32_minus_one, 0, 0, Window::narrower,
     rule_col::TimeSend},
    {"DALI2_SetAccess_Rules.TimeOut", int_max, u32_minus_one, 0, 0, Window::narrower,
     rule_col::TimeOut},
    // A negative position is stored as 0.
    {"DALI2_SetAccess_Rules.Position", "65535", 0, 0, 0, Window::narrower, rule_col::Position},
};

// Walks the list and compares places. A place with no field throws, which ends the test with a
// failure that names the place, so callers need no check for a missing field.
const NumberField& field_at(const std::string& place) {
    for (const NumberField* field : all_number_fields())
        if (field->place() == place) return *field;
    throw std::out_of_range(place);
}

// Each pair starts with a blank, so the result can follow "<row" directly: {QoS: 0, Dimension: 2}
// gives ' Dimension="2" QoS="0"', in the order of the map's keys. Values are not escaped, so they
// must hold no quote, ampersand or angle bracket; the texts used here are plain words and numbers.
std::string attributes(const std::map<std::string, std::string>& values) {
    std::string out;
    for (const auto& [name, value] : values)
        out += " " + name + "=\"" + value + "\"";
    return out;
}

// The smallest project that holds the value in the field and passes every other check.
void write_project(const test::TempDir& dir, const NumberField& field, const std::string& text) {
    // The three branches below go by the field's file: ParGen.xml, MQTT_Set_Topic.xml, and for
    // whatever is left DALI2_Access.xml. A field of a fourth file would need its own branch.
    const std::string name(field.name);
    if (field.file == "ParGen.xml") {
        // The gateway and DNS flags are on, as in window_refusal, because the window's check
        // passes over those addresses while their flag is off.
        std::map<std::string, std::string> elements = {
            {"NTP_Poll_Time", "0"}, {"Ethernet_EN_GAT", "1"}, {"Ethernet_EN_DNS", "1"}};
        // Replaces the value if the element is already there, as NTP_Poll_Time is, and adds it
        // otherwise. Either way the element is written once, so no second copy can hide the value
        // under test.
        elements[name] = text;
        std::string xml = "<Par_Gen>";
        for (const auto& [element, value] : elements)
            xml += "<" + element + ">" + value + "</" + element + ">";
        dir.write("ParGen.xml", xml + "</Par_Gen>");
        return;
    }
    // A table's project gets a settings file too, with nothing in it but a poll time that passes,
    // so the value under test sits in the table alone.
    dir.write("ParGen.xml", "<Par_Gen><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>");
    if (field.file == "MQTT_Set_Topic.xml") {
        std::map<std::string, std::string> publish = {
            {"Topic", "t"},   {"Retained", "N"}, {"QoS", "0"},     {"OnTimer", "Y"},
            {"Time", "1000"}, {"Channel", "0"},  {"Mnemonic", ""}, {"Dimension", "2"}};
        std::map<std::string, std::string> subscribe = {
            {"Topic", "s"}, {"QoS", "0"}, {"Dimension", "2"}, {"Position", "0"}};
        (field.section == "MQTT_Publish" ? publish : subscribe)[name] = text;
        // The conditional above yields one of the two maps itself, not a copy, so the text has
        // replaced the attribute in the row of the field's own section. The other row keeps its
        // valid values, and both tables are always written.
        dir.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish><row" + attributes(publish) +
                                            "/></MQTT_Publish><MQTT_Subscribe><row" +
                                            attributes(subscribe) +
                                            "/></MQTT_Subscribe></MQTT_Set_Topic>");
        return;
    }
    // Valid values for one function row and one rule row. The field's text replaces just one of
    // them, so a narrowed value found in this file can come from no other attribute.
    std::map<std::string, std::string> function = {{"Function", "Set Out"},
                                                   {"Condition", "No Condition"},
                                                   {"Value", "1"},
                                                   {"Channel", "DALI Channel 0"},
                                                   {"Val", "0"},
                                                   {"Next_Function", "0"}};
    std::map<std::string, std::string> rule = {
        {"Enable", "Y"},        {"DeviceSensor", "Device"}, {"Type", "Dimmer"},
        {"ChannelNumber", "0"}, {"Instance", "0"},          {"Command", "0"},
        {"TimeSend", "0"},      {"TimeOut", "0"},           {"Function", "1 - f"},
        {"Position", "0"},      {"NumBytes", "1"}};
    (field.section == "DALI2_Functions_Rules" ? function : rule)[name] = text;
    dir.write("DALI2_Access.xml",
              "<DALI2_Access><DALI2_Functions_Rules><row" + attributes(function) +
                  "/></DALI2_Functions_Rules><DALI2_SetAccess_Rules><row" + attributes(rule) +
                  "/></DALI2_SetAccess_Rules></DALI2_Access>");
}

// Where the window's OK refuses the value: the element, or "row <n> column <c>" in a table;
// empty when it accepts it.
std::string window_refusal(const NumberField& field, int column, const std::string& text) {
    if (field.file == "ParGen.xml") {
        ParGenModel m;
        m.set_value("NTP_Poll_Time", "0");
        m.set_flag("Ethernet_EN_GAT", true);
        m.set_flag("Ethernet_EN_DNS", true);
        m.set_value(field.name, text);
        const auto failed = first_failure(m);
        return failed ? failed->element : "";
    }
    const auto cell = [](int row, int col) {
        return "row " + std::to_string(row) + " column " + std::to_string(col);
    };
    if (field.file == "MQTT_Set_Topic.xml") {
        MqttTopics t;
        Grid& p = t.publish();
        p.set_text(1, pub_col::Topic, "t");
        p.set_text(1, pub_col::QoS, "0");
        p.set_text(1, pub_col::Channel, "0");
        p.set_text(1, pub_col::OnTimer, "Y");
        p.set_text(1, column, text);
        const auto failed = t.first_failure();
        return failed ? cell(failed->row, failed->column) : "";
    }
    Dali2Tables d;
    Grid& f = d.functions();
    f.set_text(1, fun_col::Function, "Set Out");
    f.set_text(1, fun_col::Condition, "No Condition");
    f.set_text(1, fun_col::Value, "1");
    f.set_text(1, fun_col::Channel, "DALI Channel 0");
    Grid& r = d.rules();
    for (const auto& [col, value] : std::map<int, std::string>{{rule_col::DeviceSensor, "Device"},
                                                               {rule_col::Type, "Dimmer"},
                                                               {rule_col::ChannelNumber, "0"},
                                                               {rule_col::Instance, "0"},
                                                               {rule_col::Command, "0"},
                                                               {rule_col::TimeSend, "0"},
                                                               {rule_col::TimeOut, "0"},
                                                               {rule_col::Function, "1 - f"},
                                                               {rule_col::Position, "0"}})
        r.set_text(1, col, value);
    (field.section == "DALI2_Functions_Rules" ? f : r).set_text(1, column, text);
    const auto failed = d.first_failure();
    if (!failed) return "";
    const bool same_table =
        (failed->table == Dali2Table::functions) == (field.section == "DALI2_Functions_Rules");
    return (same_table ? "" : "other table ") + cell(failed->row, failed->column);
}

// Guards the test below against gaps. A field without a case and a case without a field both make
// the sets differ, and a place that two fields share fails at the insert.
TEST(NarrowedNumbers, TheTableHoldsEachFieldOfTheCasesOnce) {
    std::set<std::string> listed, tested;
    for (const NumberField* field : all_number_fields())
        EXPECT_TRUE(listed.insert(field->place()).second) << field->place();
    for (const FieldCase& c : cases)
        tested.insert(c.place);
    EXPECT_EQ(listed, tested);
}

// Tries six texts on each field, by two independent ways: through files and the project check, and
// through the model or table behind the window. For a field of one byte the texts are 0, 255,
// nothing, -1, 256 and abc.
TEST(NarrowedNumbers, LimitsPassPastThemAndNoNumberAreRefusedAndReportedWithWhatIsStored) {
    TextTable texts;
    texts.Build_Text_Table();
    for (const FieldCase& c : cases) {
        const NumberField& field = field_at(c.place);
        // Counted in long long, because 2147483647 + 1 would overflow an int of 32 bits.
        const std::string above = std::to_string(std::stoll(c.high) + 1);
        struct Value {
            std::string text;
            std::optional<std::uint32_t> stored; // none: arrives as typed
        };
        // The first three must cause no report. An empty text is among them: the project check
        // does not count it as narrowed, even where the window refuses it.
        const Value values[] = {
            {"0", std::nullopt}, {c.high, std::nullopt}, {"", std::nullopt},
            {"-1", c.below},     {above, c.above},       {"abc", c.junk},
        };
        for (const Value& v : values) {
            SCOPED_TRACE(c.place + " = \"" + v.text + "\"");
            // A new directory for each text, so no file of the round before can take part in the
            // check.
            test::TempDir dir;
            write_project(dir, field, v.text);
            std::vector<Finding> narrowed;
            // The findings are moved out of a temporary list that is dropped after the loop.
            // Findings with another code are left aside.
            for (Finding& f : check_project(dir.path(), texts))
                if (f.code == "value-narrowed") narrowed.push_back(std::move(f));
            if (!v.stored) {
                // front() is evaluated only when the expectation fails, which means the list has
                // at least one entry.
                EXPECT_TRUE(narrowed.empty()) << narrowed.front().message;
            } else {
                // Must be an ASSERT: the lines below index the first finding, which an empty list
                // does not have.
                ASSERT_EQ(narrowed.size(), 1u);
                EXPECT_EQ(narrowed[0].severity, Severity::error);
                EXPECT_EQ(narrowed[0].file, field.file);
                // ParGen elements have no section and no rows, hence 0; a table was written with a
                // single row, counted from 1.
                EXPECT_EQ(narrowed[0].row, field.section.empty() ? 0 : 1);
                EXPECT_EQ(narrowed[0].field, c.place);
                // Only the beginning is compared, for instance "Port -1 is stored as 65535",
                // because the reason that follows differs between a number out of range and a text
                // that is no number.
                EXPECT_TRUE(narrowed[0].message.starts_with(std::string(field.caption) + " " +
                                                            v.text + " is stored as " +
                                                            std::to_string(*v.stored)))
                    << narrowed[0].message;
            }

            if (c.window == Window::none) continue;
            const std::string refused = window_refusal(field, c.column, v.text);
            const std::string here = field.section.empty()
                                         ? std::string(field.name)
                                         : "row 1 column " + std::to_string(c.column);
            // A text the bank would change must be refused at this very place. One that arrives as
            // typed must be accepted only by a window with the field's whole range: a narrower one
            // may refuse it, as the poll time stops at 10000000. Nothing is asked about the empty
            // text, which some windows refuse, such as the one for Ethernet_IP1.
            if (v.stored) {
                EXPECT_EQ(refused, here);
            } else if (c.window == Window::whole && !v.text.empty()) {
                EXPECT_EQ(refused, "");
            }
        }
    }
}

// Ties the messages to the compiled bytes: the number each message names is looked up in the bank
// at the field's offset. Without this, message and bank could drift apart while the test above
// still passed.
TEST(NarrowedNumbers, TheStoredValueNamedIsTheOneInTheBank) {
    test::TempDir dir;
    // 70000 does not fit in 16 bits and keeps 70000 - 65536 = 4464; in the rows below, 300 does
    // not fit in a byte and keeps 300 - 256 = 44.
    dir.write("ParGen.xml", "<Par_Gen><MQTT_Server_Port>-1</MQTT_Server_Port>"
                            "<MQTT_Keep_Alive>70000</MQTT_Keep_Alive></Par_Gen>");
    dir.write("DALI2_Access.xml",
              "<DALI2_Access><DALI2_Functions_Rules><row Val=\"300\"/><row Val=\"abc\"/>"
              "</DALI2_Functions_Rules><DALI2_SetAccess_Rules/></DALI2_Access>");
    std::vector<NarrowedValue> narrowed;
    const CompileResult compiled = compile_project(ProjectFiles::in(dir.path()), &narrowed);
    // Narrowed values do not stop the compilation; they are only collected in the list. The banks
    // are read below, so a failure has to end the test here.
    ASSERT_TRUE(compiled);
    std::vector<std::string> messages;
    for (const NarrowedValue& v : narrowed)
        messages.push_back(narrowed_message(v));
    // Order and number count as well: the settings come before the table rows, and the untouched
    // fields add no message.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Port -1 is stored as 65535: the converter takes 0 to 65535 there",
                            "Keep Alive 70000 is stored as 4464: the converter takes 0 to 65535 "
                            "there",
                            "Brightness 300 is stored as 44: the converter takes 0 to 255 there",
                            "Brightness abc is stored as 0: it is not a whole number"}));
    // Server_Port at 12 and KeepAliveInterval at 35 of bank 2; Val at byte 9 of function
    // entries 1 and 2, after the rule table.
    EXPECT_EQ(test::u16_at(compiled->bank2, 12), 65535);
    EXPECT_EQ(test::u16_at(compiled->bank2, 35), 4464);
    // An entry takes 12 bytes and the first row is entry 1, so its byte 9 is at 5120 + 12 + 9 =
    // 5141; the second row's is 12 further, at 5153.
    EXPECT_EQ(compiled->bank3[5120 + 12 + 9], 44);
    EXPECT_EQ(compiled->bank3[5120 + 24 + 9], 0);
}

} // namespace
} // namespace corvane::core
