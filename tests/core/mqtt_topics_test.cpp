// The MQTT topic dialog's model: loading MQTT_Set_Topic.xml, its checks, the file it writes.

#include "core/image/compiler.h"
#include "core/mqtt/mqtt_topics.h"

#include "scripted_prompter.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace corvane::core;
using corvane::test::ScriptedPrompter;
using corvane::test::TempDir;
using corvane::test::write_text;
namespace pub = pub_col;
namespace sub = sub_col;

namespace {

// The message OK would show for a failed check; nothing when the check passes.
std::optional<std::string> shown(const Result<>& checked, const TextTable& texts) {
    // A pass becomes nullopt, so a test can compare the outcome with an expected message in one
    // step.
    if (checked) return std::nullopt;
    return message_text(texts, checked.failure());
}

std::string topics_xml(const std::string& publish, const std::string& subscribe) {
    return "<MQTT_Set_Topic><MQTT_Publish>" + publish + "</MQTT_Publish><MQTT_Subscribe>" +
           subscribe + "</MQTT_Subscribe></MQTT_Set_Topic>";
}

// A publish row that passes every check.
void fill_valid_row(Grid& g, int row, const std::string& topic = "t") {
    // Only these five columns are set; the others keep what they held. The template has a pair of
    // $ signs and OnTimer is N, which leaves Time unchecked. A test can then spoil a single cell
    // and know which message must follow.
    g.set_text(row, pub::Topic, topic);
    g.set_text(row, pub::QoS, "1");
    g.set_text(row, pub::Channel, "0");
    g.set_text(row, pub::Template, "$VALUE$");
    g.set_text(row, pub::OnTimer, "N");
}

// Keeps the order of the document, because the save tests compare the attribute order as well as
// the names.
std::vector<std::string> attribute_names(pugi::xml_node row) {
    std::vector<std::string> names;
    for (pugi::xml_attribute a : row.attributes())
        names.emplace_back(a.name());
    return names;
}

// GoogleTest builds a new fixture for each test, so each one starts with empty grids, its own
// folder and no topic file until it writes one.
class MqttTopicsTest : public ::testing::Test {
protected:
    TempDir dir;
    TextTable texts;
    MqttTopics topics;
    // Initialised from dir, which therefore has to be declared above it.
    std::filesystem::path file = dir / "MQTT_Set_Topic.xml";

    // The expected messages are put together from this table, so it must be filled before a test
    // runs a check.
    void SetUp() override { texts.Build_Text_Table(); }

    // The table text follows the row number directly, so any blank or punctuation between them has
    // to come from the entry itself.
    std::string error_row(int row, int text) const {
        return "Error row " + std::to_string(row) + texts[text];
    }

    // Writes the grids to disk and parses the result, so the tests judge the real file. Comments
    // are requested explicitly because the default options of pugixml drop them, and the version
    // note is a comment.
    pugi::xml_document saved() {
        EXPECT_TRUE(topics.save(file).ok());
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_comments));
        return doc;
    }
};

} // namespace

TEST_F(MqttTopicsTest, LoadFillsMissingAttributesWithTheirDefaults) {
    write_text(file, topics_xml(R"(<row Topic="a" QoS="2" Channel="TAB001" DataType="INT"/>)",
                                R"(<row Topic="s" QoS="0" Port="502"/><row Topic="second"/>)"));
    topics.Do_Copy_Pub = true;
    EXPECT_TRUE(topics.load(file));
    const Grid& p = topics.publish();
    EXPECT_EQ(p.text(1, pub::Topic), "a");
    EXPECT_EQ(p.text(1, pub::DataType), "INT");
    EXPECT_EQ(p.text(1, pub::Channel), "TAB001");
    for (int c : {pub::FormatHex, pub::Retained, pub::OnChange, pub::OnCMD, pub::OnTimer})
        EXPECT_EQ(p.text(1, c), "N") << c;
    for (int c : {pub::Time, pub::Mnemonic, pub::InputTemplate})
        EXPECT_EQ(p.text(1, c), "") << c;
    // Without a template the converter sends the value alone.
    EXPECT_EQ(p.text(1, pub::Template), "$VALUE$");
    EXPECT_EQ(p.text(2, pub::FormatHex), "") << "rows not in the file stay empty";
    EXPECT_EQ(p.text(100, 0), "100");

    const Grid& s = topics.subscribe();
    EXPECT_EQ(s.text(1, sub::Topic), "s");
    EXPECT_EQ(s.text(1, sub::Port), "502");
    EXPECT_EQ(s.text(1, sub::FormatHex), "N");
    EXPECT_EQ(s.text(1, sub::Template), "$VALUE$");
    EXPECT_FALSE(topics.Do_Copy_Pub);
}

// A file without one of its sections does not compile: the load refuses it too, for the same
// reason.
TEST_F(MqttTopicsTest, LoadReadsWhatItCanAndEmptiesTheRest) {
    const struct {
        const char* name;
        std::string content;
        const char* publish_topic;
        const char* subscribe_topic;
        bool error;
    } cases[] = {
        {"no MQTT_Publish",
         "<MQTT_Set_Topic><MQTT_Subscribe><row Topic=\"s\"/></MQTT_Subscribe></MQTT_Set_Topic>", "",
         "", true},
        {"no MQTT_Subscribe",
         "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"p\"/></MQTT_Publish></MQTT_Set_Topic>", "", "",
         true},
        {"another root name",
         "<!-- c --><Other><MQTT_Publish><row Topic=\"p\"/></MQTT_Publish><MQTT_Subscribe/>"
         "</Other>",
         "p", "", false},
        {"broken XML", "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"p\"", "", "", true},
        {"empty file", "", "", "", true},
        {"binary garbage", std::string("\x00\xff\xfe<<\x01", 6), "", "", true},
    };
    for (const auto& c : cases) {
        // What the previous showing held never survives a load.
        topics.publish().set_text(1, pub::Topic, "old");
        topics.subscribe().set_text(1, sub::Topic, "old");
        write_text(file, c.content);
        const Result<> loaded = topics.load(file);
        EXPECT_EQ(!loaded, c.error) << c.name;
        if (!loaded) {
            EXPECT_THAT(loaded.reason(), testing::HasSubstr("MQTT_Set_Topic.xml")) << c.name;
        }
        EXPECT_EQ(topics.publish().text(1, pub::Topic), c.publish_topic) << c.name;
        EXPECT_EQ(topics.subscribe().text(1, sub::Topic), c.subscribe_topic) << c.name;
    }
    std::filesystem::remove(file);
    EXPECT_TRUE(topics.load(file)) << "no file yet";
    EXPECT_EQ(topics.publish().text(1, pub::Topic), "");
}

TEST_F(MqttTopicsTest, AHundredAndFirstRowIsDroppedAtTheNextSave) {
    std::string rows;
    for (int i = 1; i <= 101; ++i)
        rows += "<row Topic=\"t" + std::to_string(i) + "\" QoS=\"0\" Channel=\"1\"/>";
    write_text(file, topics_xml(rows, ""));
    ASSERT_TRUE(topics.load(file));
    EXPECT_EQ(topics.publish().text(100, pub::Topic), "t100");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), std::nullopt);
    const pugi::xml_document doc = saved();
    const auto publish = doc.child("MQTT_Set_Topic").child("MQTT_Publish").children("row");
    EXPECT_EQ(std::distance(publish.begin(), publish.end()), 100);
}

TEST_F(MqttTopicsTest, ChecksStopAtTheFirstFailure) {
    // The text field is an index into the text table. The template check looks at the number of $
    // signs, not at the keyword between them: none or two pass, one or three give text 778. That
    // is why the unknown $FOO$ is accepted.
    const struct {
        const char* name;
        int col;
        const char* value;
        int text; // 0: passes
    } cases[] = {
        {"keyword", pub::Template, "$VALUE$", 0},
        {"unknown keyword", pub::Template, "a $FOO$ b", 0},
        {"no keyword", pub::Template, "plain", 0},
        {"one $", pub::Template, "$VALUE", 778},
        {"three $", pub::Template, "$A$ $", 778},
        {"time unchecked without OnTimer", pub::Time, "abc", 0},
        {"QoS empty", pub::QoS, "", 5000},
        {"QoS not a number", pub::QoS, "x", 5000},
        {"channel empty", pub::Channel, "", 792},
        {"channel blanks", pub::Channel, "  ", 792},
    };
    for (const auto& c : cases) {
        // No topic file is written in this test, so this load finds nothing, succeeds and empties
        // the grids, giving each case a clean start.
        ASSERT_TRUE(topics.load(file));
        fill_valid_row(topics.publish(), 1);
        topics.publish().set_text(1, c.col, c.value);
        const auto failure = shown(topics.Controllo_dati(texts), texts);
        if (c.text == 0)
            EXPECT_EQ(failure, std::nullopt) << c.name;
        else
            EXPECT_EQ(failure, error_row(1, c.text)) << c.name;
    }

    // With OnTimer set to Y, the time must be a whole number from 1 to 1000000000, both ends
    // included. Case and surrounding blanks do not matter in either cell, and with N even an empty
    // time passes.
    const struct {
        const char* on_timer;
        const char* time;
        bool passes;
    } timers[] = {
        {"Y", "1", true},    {"Y", "1000000000", true}, {" y ", " 5 ", true},
        {"Y", "0", false},   {"Y", "-5", false},        {"Y", "1000000001", false},
        {"Y", "abc", false}, {"Y", "", false},          {"N", "", true},
    };
    for (const auto& t : timers) {
        ASSERT_TRUE(topics.load(file));
        fill_valid_row(topics.publish(), 1);
        topics.publish().set_text(1, pub::OnTimer, t.on_timer);
        topics.publish().set_text(1, pub::Time, t.time);
        // Zero, negative, too large, non-numeric and empty times share the one message 789.
        EXPECT_EQ(shown(topics.Controllo_dati(texts), texts),
                  t.passes ? std::nullopt : std::optional(error_row(1, 789)))
            << t.on_timer << " " << t.time;
    }
}

TEST_F(MqttTopicsTest, ChecksCoverTheListAndASetSubscribeTopic) {
    Grid& p = topics.publish();
    Grid& s = topics.subscribe();
    // Row 2 fails: it is named in the message.
    fill_valid_row(p, 1);
    fill_valid_row(p, 2, "t"); // the same topic twice is accepted
    p.set_text(2, pub::Channel, "");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), error_row(2, 792));

    // Below an empty topic nothing is checked.
    p.set_text(2, pub::Topic, " ");
    p.set_text(3, pub::Topic, "topic with blanks");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), std::nullopt);

    // The subscribe row needs a QoS only when its topic is set.
    s.set_text(1, sub::QoS, "");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), std::nullopt);
    s.set_text(1, sub::Topic, "cmd/#");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), error_row(1, 5001));
    s.set_text(1, sub::QoS, "2");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), std::nullopt);

    // A control character cannot be written: the column and the row are named. Tab, CR and LF
    // can.
    const auto control_char = [&](const std::string& column, int row) {
        return std::optional(texts[1040] + column + texts[1041] + std::to_string(row));
    };
    p.set_text(1, pub::Mnemonic, "a\tb\r\nc");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), std::nullopt);
    p.set_text(0, pub::Template, "Template");
    p.set_text(1, pub::Template, "$VALUE$\x01");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), control_char("Template", 1));
    p.set_text(1, pub::Template, "$VALUE$");
    s.set_text(1, sub::Mnemonic, "\x1B");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), control_char("Mnemonic", 1));
    // Nor can U+FFFE or U+FFFF; U+FFFD can.
    s.set_text(1, sub::Mnemonic, "x\xEF\xBF\xBF");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), control_char("Mnemonic", 1));
    s.set_text(1, sub::Mnemonic, "x\xEF\xBF\xBD");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), std::nullopt);
}

TEST_F(MqttTopicsTest, SaveWritesTheListInFileOrder) {
    Grid& p = topics.publish();
    fill_valid_row(p, 1, "first");
    // Row 2 stays empty, so the list ends after row 1 and this row is left out: one row is
    // expected in the file although two are filled.
    fill_valid_row(p, 3, "after the gap");
    const pugi::xml_document doc = saved();

    const pugi::xml_node root = doc.first_child();
    EXPECT_STREQ(root.name(), "MQTT_Set_Topic");
    // The version comment follows the root element as its sibling and is not a child of it.
    EXPECT_EQ(root.next_sibling().type(), pugi::node_comment);
    EXPECT_STREQ(root.next_sibling().value(), "SW_VERSION = 1.305");
    EXPECT_STREQ(root.first_child().name(), "MQTT_Publish");
    EXPECT_STREQ(root.first_child().next_sibling().name(), "MQTT_Subscribe");

    const auto rows = root.child("MQTT_Publish").children("row");
    // Fatal on purpose, as the next check dereferences the first row.
    ASSERT_EQ(std::distance(rows.begin(), rows.end()), 1);
    EXPECT_EQ(
        attribute_names(*rows.begin()),
        (std::vector<std::string>{"Topic", "Retained", "QoS", "DataType", "Dimension", "Position",
                                  "IPAddress", "FormatHex", "InputTemplate", "Template", "OnChange",
                                  "OnCMD", "OnTimer", "Time", "Channel", "Mnemonic"}));
    EXPECT_FALSE(root.child("MQTT_Subscribe").first_child()) << "no subscribe topic, no row";

    topics.subscribe().set_text(1, sub::Topic, "cmd");
    topics.subscribe().set_text(1, sub::QoS, "0");
    // Saving again replaces the file, now with a subscribe row. Its attribute order is not that of
    // the publish table: InputTemplate comes before FormatHex here and after it there.
    const pugi::xml_document with_subscribe = saved();
    const pugi::xml_node subscribe = with_subscribe.first_child().child("MQTT_Subscribe");
    EXPECT_EQ(attribute_names(subscribe.child("row")),
              (std::vector<std::string>{"Topic", "Retained", "QoS", "DataType", "Dimension",
                                        "Position", "IPAddress", "Port", "EthType", "InputTemplate",
                                        "FormatHex", "Template", "Mnemonic"}));
}

TEST_F(MqttTopicsTest, EveryFieldSurvivesASaveAndALoad) {
    const std::string awkward[] = {
        "$A$\r\n$B$\r\nend", "say \"hi\" & <bye>", " Küche – Licht ", "\ttab", "'", "",
    };
    Grid& p = topics.publish();
    Grid& s = topics.subscribe();
    int n = 0;
    const auto next = [&] { return awkward[n++ % std::size(awkward)]; };
    for (int c = 1; c < p.col_count(); ++c)
        p.set_text(1, c, next());
    p.set_text(1, pub::Topic, "topic");
    // The flags hold what their check boxes set.
    p.set_text(1, pub::Retained, "Y");
    p.set_text(1, pub::OnChange, "N");
    p.set_text(1, pub::OnCMD, "Y");
    p.set_text(1, pub::OnTimer, "N");
    for (int c = 1; c < s.col_count(); ++c)
        s.set_text(1, c, next());
    s.set_text(1, sub::Topic, " sub ");
    const Grid publish_before = p;
    const Grid subscribe_before = s;

    ASSERT_TRUE(topics.save(file).ok());
    MqttTopics reread;
    ASSERT_TRUE(reread.load(file));
    for (int c = 1; c < p.col_count(); ++c)
        EXPECT_EQ(reread.publish().text(1, c), publish_before.text(1, c)) << "publish " << c;
    for (int c = 1; c < s.col_count(); ++c)
        EXPECT_EQ(reread.subscribe().text(1, c), subscribe_before.text(1, c)) << "subscribe " << c;
}

TEST_F(MqttTopicsTest, WhatPassesTheChecksCompiles) {
    Grid& p = topics.publish();
    fill_valid_row(p, 1);
    // A template with line breaks and quotes has to pass the checks, the file and the compiler
    // alike. It still holds exactly one pair of $ signs.
    p.set_text(1, pub::Template, "{\r\n \"v\": $VALUE$\r\n}");
    fill_valid_row(p, 2);
    // A channel may also be a table name instead of a number.
    p.set_text(2, pub::Channel, "TAB256");
    topics.subscribe().set_text(1, sub::Topic, "cmd");
    topics.subscribe().set_text(1, sub::QoS, "2");
    ASSERT_EQ(shown(topics.Controllo_dati(texts), texts), std::nullopt);
    ASSERT_TRUE(topics.save(file).ok());
    const CompileResult compiled = compile_project(ProjectFiles::in(dir.path()));
    EXPECT_TRUE(compiled.ok()) << compiled.reason();

    // The row the checks refuse is one the compiler refuses too.
    p.set_text(2, pub::QoS, "");
    EXPECT_EQ(shown(topics.Controllo_dati(texts), texts), error_row(2, 5000));
    // The text is written directly, so the row just refused by the checks does reach the compiler.
    write_text(file, topics.file_xml());
    EXPECT_FALSE(compile_project(ProjectFiles::in(dir.path())).ok());
}

TEST_F(MqttTopicsTest, RowButtonsFollowTheCopyMarks) {
    ScriptedPrompter prompter;
    RowClipboard clipboard;
    Grid& p = topics.publish();
    // Filling the grid to its last row makes a shift visible at both ends.
    for (int r = 1; r <= MqttTopics::publish_rows; ++r)
        fill_valid_row(p, r, "t" + std::to_string(r));

    // A publish row pasted on the subscribe tab: refused, the subscribe mark is not set.
    topics.copy_row(TopicTable::publish, 5, clipboard);
    // One text for each of the 16 attributes a publish row has in the file.
    EXPECT_EQ(clipboard.texts.size(), 16u);
    EXPECT_FALSE(topics.paste_row(TopicTable::subscribe, 1, clipboard, prompter, texts));
    // The prompter records what it was asked to show: a single error, text 1102.
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{{'E', texts[1102]}}));

    // A copy on the subscribe tab clears the publish mark.
    topics.copy_row(TopicTable::subscribe, 1, clipboard);
    EXPECT_TRUE(topics.Do_Copy_Sub);
    EXPECT_FALSE(topics.Do_Copy_Pub);

    // Inserting moves the rows down by one. The grid keeps its size, so t100 drops off the end and
    // row 100 now holds t99.
    topics.insert_row(TopicTable::publish, 1);
    EXPECT_EQ(p.text(1, pub::Topic), "");
    EXPECT_EQ(p.text(2, pub::Topic), "t1");
    EXPECT_EQ(p.text(100, pub::Topic), "t99");

    // The earlier error is cleared so that the first record below is the delete question.
    prompter.shown.clear();
    // The scripted answers are used in order: the first delete is declined and changes nothing,
    // the second is confirmed.
    prompter.answers = {false, true};
    EXPECT_FALSE(topics.delete_row(TopicTable::publish, 2, prompter, texts));
    EXPECT_EQ(p.text(2, pub::Topic), "t1");
    EXPECT_TRUE(topics.delete_row(TopicTable::publish, 2, prompter, texts));
    // After the insert, row 2 held t1 and row 3 held t2. Deleting row 2 moves the rows below it up
    // and leaves row 100 empty.
    EXPECT_EQ(p.text(2, pub::Topic), "t2");
    EXPECT_EQ(p.text(100, pub::Topic), "");
    // The question is built-in text 4954 with its %d replaced by the row number.
    EXPECT_EQ(prompter.shown.front(),
              (ScriptedPrompter::Shown{'Q', "Are you sure to delete the Row number 2"}));
}
