// Compile behaviour that needs generated projects or a sequence of compiles.

#include "core/image/compiler.h"
#include "core/image/dali_codes.h"
#include "core/image/dali_image.h"
#include "core/image/mqtt_image.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace corvane::core;
using corvane::test::TempDir;
using corvane::test::u16_at;
using corvane::test::u32_at;
using corvane::test::write_text;
using testing::HasSubstr;

namespace {

// Builds one published topic whose name carries n, so a test can look for it in the image. The
// attributes in extra must not repeat those already written here.
std::string publish_row(int n, const std::string& extra = "") {
    return "<row Topic=\"t" + std::to_string(n) + "\" Retained=\"N\" QoS=\"1\" Mnemonic=\"m\" " +
           extra + "/>";
}

// Both sections are written even when they hold no row, so an empty argument tests a section
// without rows and not a missing one.
std::string topic_file(const std::string& publish, const std::string& subscribe) {
    return "<MQTT_Set_Topic><MQTT_Publish>" + publish + "</MQTT_Publish><MQTT_Subscribe>" +
           subscribe + "</MQTT_Subscribe></MQTT_Set_Topic>";
}

// Here n becomes the Position, which lets callers steer the highest position of a project. The
// Function names entry 1, whether or not the project holds a function.
std::string rule_row(const std::string& enable, int n) {
    return "<row Enable=\"" + enable +
           "\" DeviceSensor=\"Device\" Type=\"Dimmer\" Function=\"1 - f\" "
           "Position=\"" +
           std::to_string(n) + "\"/>";
}

std::string dali2_file(const std::string& functions, const std::string& rules) {
    return "<DALI2_Access><DALI2_Functions_Rules>" + functions +
           "</DALI2_Functions_Rules><DALI2_SetAccess_Rules>" + rules +
           "</DALI2_SetAccess_Rules></DALI2_Access>";
}

// Joins row(0) to row(count - 1); a count of 0 gives an empty text.
template <typename F> std::string repeat(int count, F&& row) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += row(i);
    return out;
}

// Reads the project from the folder as it stands at the call, so a test can add or remove files
// between two compiles.
CompileResult compile(const TempDir& dir) {
    return compile_project(ProjectFiles::in(dir.path()));
}

// The image stores addresses counted from 0x80000. Taking this off a stored address gives the
// index into bank2, as the record look-ups below do.
constexpr std::uint32_t base = 0x80000;

} // namespace

// The rows run from t0 to t100, which is 101 topics, so t99 is the hundredth and t100 the first
// one too many.
TEST(CompileMqtt, OnlyTheFirstHundredPublishedTopicsAreUsed) {
    TempDir dir;
    write_text(dir / "ParGen.xml", "<Par_Gen/>");
    write_text(dir / "MQTT_Set_Topic.xml",
               topic_file(repeat(101, [](int i) { return publish_row(i); }), ""));
    const auto result = compile(dir);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(u32_at(result->bank2, 113), 100u);
    const std::string image(result->bank2.begin(), result->bank2.end());
    // The length is passed so that the closing zero belongs to the search. It ties the match to
    // the end of a stored text instead of to the start of a longer one.
    EXPECT_NE(image.find(std::string("t99\0", 4)), std::string::npos);
    EXPECT_EQ(image.find(std::string("t100\0", 5)), std::string::npos);
}

TEST(CompileMqtt, WithoutParGenOneSubscriptionAndNoTopicDetailsAreCompiled) {
    TempDir dir;
    // The first row sets details that would show up in the record if they were used, and the
    // second makes the project hold more subscriptions than the one expected.
    const std::string sub =
        "<row Topic=\"a\" QoS=\"1\" DataType=\"INT\" Dimension=\"2\" Position=\"9\" "
        "Template=\"in\"/><row Topic=\"b\" QoS=\"2\"/>";
    write_text(dir / "MQTT_Set_Topic.xml",
               topic_file(publish_row(
                              1, "DataType=\"FLOAT\" Dimension=\"8\" Channel=\"5\" Template=\"x\""),
                          sub));
    const auto result = compile(dir);
    ASSERT_TRUE(result) << result.reason();
    const auto& image = result->bank2;
    EXPECT_EQ(u32_at(image, 0), 0u); // mode 0
    EXPECT_EQ(u32_at(image, 97), 1u);
    // Offset 97 holds the number of subscriptions and offset 109 the address of their records; for
    // published topics the pair is 113 and 117.
    const std::uint32_t sub_record = u32_at(image, 109) - base;
    EXPECT_EQ(u32_at(image, sub_record + 0), 0u);          // Position
    EXPECT_EQ(u32_at(image, sub_record + 4), 0u);          // Length
    EXPECT_EQ(u32_at(image, sub_record + 8), 0u);          // data type
    EXPECT_EQ(u32_at(image, sub_record + 12), base + 212); // no input template
    const std::uint32_t pub_record = u32_at(image, 117) - base;
    // The published record packs these fields differently from the subscription record: Position
    // takes four bytes, but Length and data type take two each, which is why they are read with
    // u16_at.
    EXPECT_EQ(u32_at(image, pub_record + 33), 0u); // Position
    EXPECT_EQ(u16_at(image, pub_record + 37), 0u); // Length
    EXPECT_EQ(u16_at(image, pub_record + 39), 0u); // data type
    const std::uint32_t output_template = u32_at(image, pub_record + 25) - base;
    EXPECT_EQ(image.at(output_template), 'x'); // the template is kept
}

TEST(CompileMqtt, TopicCodesAndDefaults) {
    // Pairs the attributes of one published topic with the Position, Length and data type its
    // record must hold. An attribute that is left out shows its default, so most rows expect a
    // Length of 4.
    struct Case {
        const char* attributes;
        std::uint32_t position;
        std::uint32_t length;
        std::uint32_t type;
    };
    // TAB adds 32768 to its number in either case, so tab3 gives 32771 and a bare TAB 32768. ALL
    // gives 64, and a channel that is no number gives 0. Length keeps 16 bits, so 70000 becomes
    // 4464. A data type is matched without regard to blanks around it or to case, and one that is
    // not known gives 0.
    const Case cases[] = {
        {"Channel=\"tab3\"", 32771, 4, 0},
        {"Channel=\"ALL\"", 64, 4, 0},
        {"Channel=\"7\"", 7, 4, 0},
        {"Channel=\"x\"", 0, 4, 0},
        {"Channel=\"\"", 0, 4, 0},
        {"Channel=\"TAB\"", 32768, 4, 0},
        {"Dimension=\"70000\"", 0, 70000 & 0xFFFF, 0},
        {"DataType=\" base64 \"", 0, 4, 3},
        {"DataType=\"SINT\"", 0, 4, 4},
        {"DataType=\"STRING\"", 0, 4, 0},
        {"DataType=\"double\"", 0, 4, 0},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no file of the case before it can take part.
        TempDir dir;
        write_text(dir / "ParGen.xml", "<Par_Gen/>");
        write_text(dir / "MQTT_Set_Topic.xml", topic_file(publish_row(1, c.attributes), ""));
        const auto result = compile(dir);
        ASSERT_TRUE(result) << result.reason();
        const std::uint32_t record = u32_at(result->bank2, 117) - base;
        EXPECT_EQ(u32_at(result->bank2, record + 33), c.position) << c.attributes;
        EXPECT_EQ(u16_at(result->bank2, record + 37), c.length) << c.attributes;
        EXPECT_EQ(u16_at(result->bank2, record + 39), c.type) << c.attributes;
    }
}

// A new project's settings leave the poll time empty, and the window refuses that; a file that
// holds no number there all the same gives the converter 1000 s. Without ParGen.xml the
// converter polls nothing.
TEST(CompileMqtt, APollTimeThatIsNoNumberReachesTheConverterAs1000) {
    const struct {
        const char* settings; // ParGen.xml; none: no file
        std::uint32_t poll;
    } cases[] = {
        {"<Par_Gen><NTP_Poll_Time></NTP_Poll_Time></Par_Gen>", 1000},
        {"<Par_Gen><NTP_Poll_Time/></Par_Gen>", 1000},
        {"<Par_Gen/>", 1000},
        {"<Par_Gen><NTP_Poll_Time> 60</NTP_Poll_Time></Par_Gen>", 1000},
        {"<Par_Gen><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>", 0},
        {"<Par_Gen><NTP_Poll_Time>3600</NTP_Poll_Time></Par_Gen>", 3600},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.settings) write_text(dir / "ParGen.xml", c.settings);
        const auto result = compile(dir);
        ASSERT_TRUE(result) << result.reason();
        EXPECT_EQ(u32_at(result->bank2, mqtt_layout::NTP_Server_Poll), c.poll)
            << (c.settings ? c.settings : "no ParGen.xml");
    }
}

TEST(CompileMqtt, AnImageLargerThanItsWindowIsRefusedWithTheSizes) {
    TempDir dir;
    // The text is as long as the whole window. With the 213 bytes before the pool and the closing
    // zero it needs 131072 + 214 = 131286 bytes, the first number looked for in the message.
    write_text(dir / "ParGen.xml", "<Par_Gen><TLS_Server_Auth_Certificate>" +
                                       std::string(131072, 'c') +
                                       "</TLS_Server_Auth_Certificate></Par_Gen>");
    auto result = compile(dir);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.reason(), HasSubstr("131286"));
    EXPECT_THAT(result.reason(), HasSubstr("131072"));

    // The largest image that fits: 213 bytes before the pool, the text and its zero byte.
    write_text(dir / "ParGen.xml", "<Par_Gen><TLS_Server_Auth_Certificate>" +
                                       std::string(131072 - 214, 'c') +
                                       "</TLS_Server_Auth_Certificate></Par_Gen>");
    result = compile(dir);
    ASSERT_TRUE(result) << result.reason();
    // 213 + 130858 + 1 fills the window to the last byte, so the limit itself is allowed.
    EXPECT_EQ(result->bank2.size(), 131072u);
}

TEST(CompileDali, RuleAndFunctionLimitsCountWhatTakesATableEntry) {
    // The first case sits on both limits at once and adds 40 disabled rules, which must not count.
    // The other two each go one over a single limit, so the message can be tied to its cause.
    const struct {
        int enabled_rules;
        int disabled_rules;
        int functions;
        const char* error; // empty when the project compiles
    } cases[] = {
        {256, 40, 255, ""},
        {257, 0, 0, "257 enabled DALI-2 rules found; the rule table holds at most 256"},
        {0, 0, 256, "256 DALI-2 functions found; the function table holds at most 255"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string rules = repeat(c.enabled_rules, [](int i) { return rule_row("Y", i); }) +
                                  repeat(c.disabled_rules, [](int i) { return rule_row("N", i); });
        // The rows may all be alike because the limit is on their number; what they contain does
        // not matter here.
        const std::string functions = repeat(
            c.functions, [](int) { return std::string("<row Function=\"Toggle\" Value=\"1\"/>"); });
        write_text(dir / "DALI2_Access.xml", dali2_file(functions, rules));
        const auto result = compile(dir);
        if (*c.error == '\0') {
            ASSERT_TRUE(result) << result.reason();
            // Both words expect the same number for different reasons. The word at 0x628 counts
            // the enabled rules, while the one at 0x078 is one more than the highest Position;
            // with positions 0 to 255 both come to 256.
            EXPECT_EQ(u32_at(result->bank1, 0x628), static_cast<std::uint32_t>(c.enabled_rules));
            EXPECT_EQ(u32_at(result->bank1, 0x078), static_cast<std::uint32_t>(c.enabled_rules));
            // The last function sits in the last entry of the table.
            EXPECT_EQ(result->bank3.at(5120 + 255 * 12 + 1), 20);
        } else {
            ASSERT_FALSE(result);
            EXPECT_THAT(result.reason(), HasSubstr("DALI2_Access.xml: "));
            EXPECT_THAT(result.reason(), HasSubstr(c.error));
        }
    }
}

TEST(CompileDali, RulesThatNeedNoRequiredAttributeCompile) {
    TempDir dir;
    // A disabled rule without Function, a device rule without NumBytes, a single rule at
    // position 0 (count 1).
    write_text(
        dir / "DALI2_Access.xml",
        dali2_file("", "<row Enable=\"N\" DeviceSensor=\"Sensor\"/>"
                       "<row Enable=\"Y\" DeviceSensor=\"Device\" Function=\"\" Position=\"0\"/>"));
    const auto result = compile(dir);
    ASSERT_TRUE(result) << result.reason();
    // The disabled rule is left out of the count, and the enabled one at position 0 gives 0 + 1 in
    // the word checked next.
    EXPECT_EQ(u32_at(result->bank1, 0x628), 1u);
    EXPECT_EQ(u32_at(result->bank1, 0x078), 1u);
}

TEST(CompileDali, CodeReaders) {
    // Channels keep their own number, group n becomes 63 + n and broadcast follows group 16 at 80.
    // Text that fits none of these forms gives 0, the same value as channel 0.
    EXPECT_EQ(dali_channel_code("DALI Group 3"), 66u);
    EXPECT_EQ(dali_channel_code("DALI Group 16"), 79u);
    EXPECT_EQ(dali_channel_code("DALI Broadcast"), 80u);
    EXPECT_EQ(dali_channel_code("DALI Channel 12"), 12u);
    EXPECT_EQ(dali_channel_code("DALI Channel x"), 0u);
    EXPECT_EQ(dali_channel_code("DALI Group"), 0u);
    EXPECT_EQ(dali_channel_code("Channel 5"), 0u);
    // An event name gives its fixed number, and other text is read as a decimal with either a
    // comma or a point. What is neither, the empty text included, gives 1.
    EXPECT_EQ(dali_function_value("Long Press Stop"), 12.0f);
    EXPECT_EQ(dali_function_value("Still Occupied"), 6.0f);
    EXPECT_EQ(dali_function_value("short press"), 1.0f); // events match exactly
    EXPECT_EQ(dali_function_value("12,5"), 12.5f);
    EXPECT_EQ(dali_function_value("12.5"), 12.5f);
    EXPECT_EQ(dali_function_value(""), 1.0f);
    // The number is what stands before the first blank, so the mnemonic behind it has no influence
    // on the result.
    EXPECT_EQ(dali_rule_function("12 - Mnemonic"), 12u);
    EXPECT_EQ(dali_rule_function(" 3 - x"), 0u); // nothing before the first blank
    EXPECT_EQ(dali_rule_function("3"), 0u);      // no blank at all
    EXPECT_EQ(dali_rule_function("x - y"), 0u);
    // The short forms read directly give what the search gives for every neighbouring text.
    const struct {
        // Each text goes through both readers. A number may carry a sign, and -5 wraps to
        // 0xfffffffb. A blank after the group number spoils it, which leaves 64, the value of
        // group 1. The prefix may stand later in the text, as in "x DALI Group 3". A channel
        // prefix wins over a group prefix: "DALI Group DALI Channel 7" gives 7, while "DALI
        // Channel 5DALI Group 2" gives 0 because what follows the channel prefix is no number.
        std::string_view text;
        std::uint32_t channel;
        std::uint32_t rule_function;
    } cases[] = {
        {"DALI Group 5", 68, 0},
        {"DALI Group 05", 68, 0},
        {"DALI Group 123456789", 123456852, 0},
        {"DALI Group 1234567890", 1234567953, 0},
        {"DALI Group 99999999999", 64, 0}, // out of range: a group reads as group 1
        {"DALI Group 5 ", 64, 0},
        {"DALI Group +5", 68, 0},
        {"DALI Group DALI Channel 7", 7, 0},
        {"DALI Channel 5", 5, 0},
        {"DALI Channel -5", 0xfffffffbu, 0},
        {"DALI Channel 5DALI Group 2", 0, 0},
        {"x DALI Group 3", 66, 0},
        {"DALI Group ", 64, 0},
        {"5 - f", 0, 5},
        {"12345678 - f", 0, 12345678},
        {"123456789 - f", 0, 123456789},
        {"1234567890 - f", 0, 1234567890},
        {"5\t- f", 0, 0},
        {"5 ", 0, 5},
        {"+5 - f", 0, 5},
        {"-5 - f", 0, 0xfffffffbu},
        {"5x - f", 0, 0},
        {"", 0, 0},
        {" ", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dali_channel_code(c.text), c.channel) << '"' << c.text << '"';
        EXPECT_EQ(dali_rule_function(c.text), c.rule_function) << '"' << c.text << '"';
    }
}

TEST(CompileDali, HashedCodeLookUpFindsWhatTheTableWalkFinds) {
    using dali_codes::Table;
    // Ties each table's enum value, used by the hashed look-up, to the entries themselves, used by
    // the walk. A new table has to be added here to be covered.
    const std::pair<Table, std::span<const dali_codes::Entry>> tables[] = {
        {Table::device_types, dali_codes::device_types()},
        {Table::sensor_types, dali_codes::sensor_types()},
        {Table::events, dali_codes::events()},
        {Table::functions, dali_codes::functions()},
        {Table::conditions, dali_codes::conditions()},
        {Table::value_events, dali_codes::value_events()},
    };
    for (const auto& [table, entries] : tables) {
        // Every text of every table, in each table, and texts one change away from them.
        for (const auto& [ignored, other] : tables) {
            // Texts of the other tables are tried as well, because a hash may send a foreign text
            // to an occupied place and the look-up must still reject it.
            for (const dali_codes::Entry& entry : other) {
                const std::string text(entry.text);
                // The probes are the text itself, a blank after or before it, the first or last
                // character cut off, and the middle one replaced: "Toggle" becomes "Tog#le".
                // Cutting needs at least one character, so an empty entry text would throw here.
                for (const std::string& probe :
                     {text, text + " ", " " + text, text.substr(1), text.substr(0, text.size() - 1),
                      text.substr(0, text.size() / 2) + "#" + text.substr(text.size() / 2 + 1)}) {
                    // The walk over the entries is the reference. Both overloads must agree on a
                    // miss as well as on the code of a hit.
                    EXPECT_EQ(dali_codes::code_of(table, probe),
                              dali_codes::code_of(entries, probe))
                        << '"' << probe << '"';
                }
            }
        }
        EXPECT_EQ(dali_codes::code_of(table, ""), std::nullopt);
    }
}

TEST(CompileProject, SameProjectSameBytesAndNothingCarriesOverBetweenRuns) {
    TempDir dir;
    write_text(dir / "ParGen.xml", "<Par_Gen><MQTT_Server_URL>broker</MQTT_Server_URL></Par_Gen>");
    write_text(dir / "MQTT_Set_Topic.xml", topic_file(publish_row(1), ""));
    write_text(dir / "DALI2_Access.xml",
               dali2_file("<row Function=\"Toggle\"/>", rule_row("Y", 4) + rule_row("Y", 9)));
    // Two compiles of an unchanged folder, so a difference in the banks could only come from state
    // kept between runs or from bytes that were not set.
    const auto first = compile(dir);
    const auto second = compile(dir);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bank1, second->bank1);
    EXPECT_EQ(first->bank2, second->bank2);
    EXPECT_EQ(first->bank3, second->bank3);
    EXPECT_EQ(u32_at(first->bank1, 0x628), 2u);
    // The positions are 4 and 9, so the word holds 9 + 1 = 10 although there are just two rules.
    EXPECT_EQ(u32_at(first->bank1, 0x078), 10u);

    // With the file gone, the third compile must fall back to zero; counts of 2 and 10 here would
    // be left over from the earlier runs.
    fs::remove(dir / "DALI2_Access.xml");
    const auto third = compile(dir);
    ASSERT_TRUE(third);
    EXPECT_EQ(u32_at(third->bank1, 0x628), 0u);
    EXPECT_EQ(u32_at(third->bank1, 0x078), 0u);
    // Without DALI files bank 3 keeps its full size and is filled with zeros.
    EXPECT_EQ(third->bank3, Bytes(8358, 0));
}

TEST(WriteBankFiles, CreatesTheBinFolderAndReplacesAllThreeFilesTogether) {
    TempDir dir;
    // The folder is empty: a project without any input file still compiles, which gives this test
    // its three banks cheaply.
    const auto compiled = compile(dir);
    ASSERT_TRUE(compiled);
    ASSERT_TRUE(write_bank_files(dir.path(), (*compiled)));
    EXPECT_EQ(corvane::test::read_bytes(dir / "bin" / "bank1.bin"), compiled->bank1);
    EXPECT_EQ(corvane::test::read_bytes(dir / "bin" / "bank2.bin"), compiled->bank2);
    EXPECT_EQ(corvane::test::read_bytes(dir / "bin" / "bank3.bin"), compiled->bank3);

    // A bin that is a file cannot hold the banks; the failure says so.
    TempDir other;
    // A file takes the name the folder needs, which makes creating the folder fail on any platform
    // without touching permissions.
    write_text(other / "bin", "not a folder");
    const auto result = write_bank_files(other.path(), (*compiled));
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.reason(), HasSubstr("bin"));
}
