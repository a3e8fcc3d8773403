#include "core/check/project_check.h"

#include "maximal_project.h"
#include "test_project.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

// Settings that pass every check and raise no warning; a case adds or overrides elements.
std::string settings(const std::string& extra = "") {
    // extra goes in after the defaults, which stay in the text. It can therefore add an element
    // but not take one out, so the case that needs the broker and client ID missing writes its own
    // Par_Gen.
    return "<Par_Gen><MQTT_Server_URL>broker.test</MQTT_Server_URL>"
           "<MQTT_Client_ID>conv-1</MQTT_Client_ID><NTP_Poll_Time>0</NTP_Poll_Time>"
           "<DALI_ENABLE_DALI_2>1</DALI_ENABLE_DALI_2>" +
           extra + "</Par_Gen>";
}

// Rows are counted from 1 in the order they are joined: for "a/b", "a/c", "a/b" the duplicate is
// expected on row 3. The subscribe list stays empty, so the findings come from the publish rows
// alone.
std::string publish(const std::string& rows) {
    return "<MQTT_Set_Topic><MQTT_Publish>" + rows +
           "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>";
}

// A publish row with every attribute the compiler needs; attributes in extra replace these.
std::string topic_row(const std::string& topic,
                      const std::map<std::string, std::string>& extra = {}) {
    // OnTimer is "N", so the empty Time raises nothing; a case that sets OnTimer to "Y" has to
    // deal with Time as well.
    std::map<std::string, std::string> a = {
        {"Retained", "N"}, {"QoS", "0"},      {"DataType", ""},   {"Dimension", ""},
        {"Position", ""},  {"IPAddress", ""}, {"FormatHex", "N"}, {"InputTemplate", ""},
        {"Template", ""},  {"OnChange", "N"}, {"OnCMD", "N"},     {"OnTimer", "N"},
        {"Time", ""},      {"Channel", "1"},  {"Mnemonic", ""}};
    for (auto& [k, v] : extra)
        a[k] = v;
    std::string row = "<row Topic=\"" + topic + "\"";
    // Values are written without escaping, so a quote inside one has to be passed as &quot;, as
    // the JSON template case does. A raw quote would end the attribute early.
    for (const auto& [k, v] : a)
        row.append(" ").append(k).append("=\"").append(v).append("\"");
    return row + "/>";
}

// Both sections are written even when rules is empty, because a DALI2_Access without them is
// reported as unreadable. Functions and rules are each counted from 1 in their own section.
std::string dali2(const std::string& functions, const std::string& rules) {
    return "<DALI2_Access><DALI2_Functions_Rules>" + functions +
           "</DALI2_Functions_Rules><DALI2_SetAccess_Rules>" + rules +
           "</DALI2_SetAccess_Rules></DALI2_Access>";
}

// next is the row number of the function to run afterwards, and "0" ends the chain. Rows with "2",
// "3" and "2" run 1, 2, 3 and then 2 again, which is the loop case.
std::string function_row(const std::string& next = "0") {
    return "<row Function=\"Set Out\" Condition=\"No Condition\" Value=\"1\" Channel=\"DALI "
           "Channel 0\" Val=\"1\" Next_Function=\"" +
           next + "\" Mnemonic=\"\"/>";
}

// An enabled sensor rule; attributes given in extra replace the defaults.
std::string rule_row(const std::map<std::string, std::string>& extra = {}) {
    // Function "1 - f" refers to function row 1 by its number, so the project needs at least one
    // function row. Position 0 with NumBytes 1 takes position 0 alone; a second enabled rule needs
    // another Position, or the two overlap.
    std::map<std::string, std::string> a = {
        {"Enable", "Y"},        {"DeviceSensor", "Sensor"}, {"Type", "Push Button"},
        {"ChannelNumber", "1"}, {"Instance", "0"},          {"Command", "0"},
        {"TimeSend", "100"},    {"TimeOut", "100"},         {"Function", "1 - f"},
        {"Position", "0"},      {"NumBytes", "1"},          {"Mnemonic", ""}};
    for (auto& [k, v] : extra)
        a[k] = v;
    std::string row = "<row";
    for (const auto& [k, v] : a)
        row.append(" ").append(k).append("=\"").append(v).append("\"");
    return row + "/>";
}

// What a finding must say, apart from its message: the wording can change without touching the
// table.
struct Expected {
    Severity severity;
    // Empty for a compile finding, which is not tied to one file.
    std::string file;
    // Counted from 1 inside a section; 0 where the finding belongs to a setting or to a whole
    // file.
    int row;
    // The element name for a setting, section and attribute joined by a dot for a row, and empty
    // when the whole file is meant.
    std::string field;
    std::string code;
};

struct Case {
    const char* name;
    // File name to content. A file not listed does not exist in the folder, which matters: without
    // ParGen.xml a project with DALI-2 rules gets the dali2-disabled warning.
    std::map<std::string, std::string> files;
    // The complete list in the order reported; an empty list means the project must raise nothing.
    std::vector<Expected> expected;
};

constexpr auto E = Severity::error;
constexpr auto W = Severity::warning;

class ProjectCheckTest : public ::testing::Test {
protected:
    void SetUp() override { texts.Build_Text_Table(); }
    TextTable texts;
};

TEST_F(ProjectCheckTest, EachFindingFromTheSmallestProjectThatShowsIt) {
    const std::string one_function = function_row();
    const Case cases[] = {
        {"no files at all", {}, {}},
        {"settings check",
         {{"ParGen.xml", settings("<Ethernet_IP1>300</Ethernet_IP1>")}},
         {{E, "ParGen.xml", 0, "Ethernet_IP1", "settings-check"},
          {E, "ParGen.xml", 0, "Ethernet_IP1", "value-narrowed"}}},
        {"unreadable settings",
         {{"ParGen.xml", "<Par_Gen>"}},
         {{E, "ParGen.xml", 0, "", "unreadable"}, {E, "", 0, "", "compile"}}},
        {"topic check",
         {{"ParGen.xml", settings()},
          {"MQTT_Set_Topic.xml", publish(topic_row("a", {{"OnTimer", "Y"}, {"Time", "0"}}))}},
         {{E, "MQTT_Set_Topic.xml", 1, "MQTT_Publish.Time", "topic-check"}}},
        {"compile: a sensor rule without NumBytes passes the dialog's checks",
         {{"ParGen.xml", settings()},
          {"DALI2_Access.xml",
           dali2(one_function, "<row Enable=\"Y\" DeviceSensor=\"Sensor\" Type=\"Push Button\" "
                               "ChannelNumber=\"1\" Instance=\"0\" Command=\"0\" "
                               "TimeSend=\"1\" TimeOut=\"1\" Function=\"1 - f\" "
                               "Position=\"0\"/>")}},
         {{E, "", 0, "", "compile"}}},
        {"function text without a blank",
         {{"ParGen.xml", settings()},
          {"DALI2_Access.xml", dali2(one_function, rule_row({{"Function", "1"}}))}},
         {{W, "DALI2_Access.xml", 1, "DALI2_SetAccess_Rules.Function", "rule-function-no-blank"}}},
        {"function chain loops",
         {{"ParGen.xml", settings()},
          {"DALI2_Access.xml",
           dali2(function_row("2") + function_row("3") + function_row("2"), "")}},
         {{W, "DALI2_Access.xml", 2, "DALI2_Functions_Rules.Next_Function",
           "function-chain-loop"}}},
        {"next function past the last",
         {{"ParGen.xml", settings()}, {"DALI2_Access.xml", dali2(function_row("5"), "")}},
         {{E, "DALI2_Access.xml", 1, "DALI2_Functions_Rules.Next_Function", "dali2-check"},
          {W, "DALI2_Access.xml", 1, "DALI2_Functions_Rules.Next_Function",
           "function-next-missing"}}},
        {"rule names a missing function",
         {{"ParGen.xml", settings()},
          {"DALI2_Access.xml", dali2(one_function, rule_row({{"Function", "3 - gone"}}))}},
         {{E, "DALI2_Access.xml", 1, "DALI2_SetAccess_Rules.Function", "dali2-check"},
          {W, "DALI2_Access.xml", 1, "DALI2_SetAccess_Rules.Function", "rule-function-missing"}}},
        {"DALI-2 check",
         {{"ParGen.xml", settings()},
          {"DALI2_Access.xml", dali2(one_function, rule_row({{"Command", "256"}}))}},
         {{E, "DALI2_Access.xml", 1, "DALI2_SetAccess_Rules.Command", "dali2-check"},
          {E, "DALI2_Access.xml", 1, "DALI2_SetAccess_Rules.Command", "value-narrowed"}}},
        {"DALI-2 file without its sections",
         {{"DALI2_Access.xml", "<DALI2_Access/>"}},
         {{E, "DALI2_Access.xml", 0, "", "unreadable"}, {E, "", 0, "", "compile"}}},
        {"rule for a device the table does not serve",
         {{"ParGen.xml", settings()},
          {"DALI_Access.xml", "<DALI_Access><DALI_ID_DEVICE_5>0</DALI_ID_DEVICE_5>"
                              "<DALI_ID_DEVICE_6>1</DALI_ID_DEVICE_6></DALI_Access>"},
          {"DALI2_Access.xml", dali2(one_function, rule_row({{"DeviceSensor", "Device"},
                                                             {"Type", "Dimmer"},
                                                             {"ChannelNumber", "5"}}) +
                                                       rule_row({{"DeviceSensor", "Device"},
                                                                 {"Type", "Dimmer"},
                                                                 {"ChannelNumber", "6"},
                                                                 {"Position", "1"}}))}},
         {{W, "DALI2_Access.xml", 1, "DALI2_SetAccess_Rules.ChannelNumber",
           "rule-device-not-served"}}},
        {"overlapping positions; an unticked rule does not count",
         {{"ParGen.xml", settings()},
          {"DALI2_Access.xml",
           dali2(one_function, rule_row({{"Position", "10"}, {"NumBytes", "2"}}) +
                                   rule_row({{"Enable", "N"}, {"Position", "10"}}) +
                                   rule_row({{"Position", "11"}}) +
                                   rule_row({{"Position", "12"}}))}},
         {{W, "DALI2_Access.xml", 3, "DALI2_SetAccess_Rules.Position", "rule-position-overlap"}}},
        {"DALI-2 switched off",
         {{"DALI2_Access.xml", dali2(one_function, rule_row())}},
         {{W, "ParGen.xml", 0, "DALI_ENABLE_DALI_2", "dali2-disabled"}}},
        {"duplicate publish topic",
         {{"ParGen.xml", settings()},
          {"MQTT_Set_Topic.xml", publish(topic_row("a/b") + topic_row("a/c") + topic_row("a/b"))}},
         {{W, "MQTT_Set_Topic.xml", 3, "MQTT_Publish.Topic", "publish-topic-duplicate"}}},
        {"wildcard in a publish topic",
         {{"ParGen.xml", settings()},
          {"MQTT_Set_Topic.xml", publish(topic_row("a/+/b") + topic_row("a/#"))}},
         {{W, "MQTT_Set_Topic.xml", 1, "MQTT_Publish.Topic", "publish-topic-wildcard"},
          {W, "MQTT_Set_Topic.xml", 2, "MQTT_Publish.Topic", "publish-topic-wildcard"}}},
        {"unknown template keyword",
         {{"ParGen.xml", settings()},
          {"MQTT_Set_Topic.xml", publish(topic_row("t", {{"Template", "s=$STAUTS$ v=$VALUE$"}}))}},
         {{W, "MQTT_Set_Topic.xml", 1, "MQTT_Publish.Template", "template-unknown-keyword"}}},
        {"template that is not valid JSON",
         {{"ParGen.xml", settings()},
          {"MQTT_Set_Topic.xml",
           publish(topic_row("t", {{"Template", "{&quot;s&quot;:&quot;$STATUS$}"}}))}},
         {{W, "MQTT_Set_Topic.xml", 1, "MQTT_Publish.Template", "template-invalid-json"}}},
        {"broker and client ID missing while topics are defined",
         {{"ParGen.xml", "<Par_Gen><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>"},
          {"MQTT_Set_Topic.xml", publish(topic_row("t"))}},
         {{W, "ParGen.xml", 0, "MQTT_Server_URL", "mqtt-server-missing"},
          {W, "ParGen.xml", 0, "MQTT_Client_ID", "mqtt-client-id-missing"}}},
        {"will and connection message without topics",
         {{"ParGen.xml", settings("<MQTT_WillFlag>1</MQTT_WillFlag>"
                                  "<MQTT_PublishTopicConnection>1</MQTT_PublishTopicConnection>")}},
         {{W, "ParGen.xml", 0, "MQTT_Will_Topic_Name", "will-topic-missing"},
          {W, "ParGen.xml", 0, "MQTT_Connection_Topic_Name", "connection-topic-missing"}}},
        {"TLS certificates missing",
         {{"ParGen.xml",
           settings("<TLS_Enable>1</TLS_Enable><TLS_En_Server_Auth>1</TLS_En_Server_Auth>"
                    "<TLS_En_Client_Auth>1</TLS_En_Client_Auth>"
                    "<TLS_Client_Auth_Certificate>C</TLS_Client_Auth_Certificate>")}},
         {{W, "ParGen.xml", 0, "TLS_Server_Auth_Certificate", "tls-server-cert-missing"},
          {W, "ParGen.xml", 0, "TLS_Client_Auth_Key", "tls-client-auth-missing"}}},
        {"TLS off: empty certificates do not matter",
         {{"ParGen.xml", settings("<TLS_En_Server_Auth>1</TLS_En_Server_Auth>")}},
         {}},
        {"Wi-Fi client without a network name",
         {{"ParGen.xml", settings("<WiFi_Type>1</WiFi_Type>")}},
         {{W, "ParGen.xml", 0, "WiFi_SSID", "wifi-ssid-missing"}}},
        {"WPA2 without a password",
         {{"ParGen.xml",
           settings("<WiFi_SSID>site</WiFi_SSID><WiFi_Secure_Type>2</WiFi_Secure_Type>")}},
         {{W, "ParGen.xml", 0, "WiFi_PWD", "wifi-password-missing"}}},
        {"settings under another root name",
         {{"ParGen.xml", "<Other><MQTT_Server_URL>broker.test</MQTT_Server_URL>"
                         "<MQTT_Client_ID>conv-1</MQTT_Client_ID><NTP_Poll_Time>0</NTP_Poll_Time>"
                         "<DALI_ENABLE_DALI_2>1</DALI_ENABLE_DALI_2></Other>"}},
         {{W, "ParGen.xml", 0, "Other", "root-name-unexpected"}}},
        {"topics under another root name",
         {{"ParGen.xml", settings()},
          {"MQTT_Set_Topic.xml", "<Topics><MQTT_Publish/><MQTT_Subscribe/></Topics>"}},
         {{W, "MQTT_Set_Topic.xml", 0, "Topics", "root-name-unexpected"}}},
        {"devices under another root name: read all the same",
         {{"ParGen.xml", settings()},
          {"DALI_Access.xml", "<Other><DALI_ID_DEVICE_5>1</DALI_ID_DEVICE_5></Other>"},
          {"DALI2_Access.xml", dali2(one_function, rule_row({{"DeviceSensor", "Device"},
                                                             {"Type", "Dimmer"},
                                                             {"ChannelNumber", "5"}}))}},
         {{W, "DALI_Access.xml", 0, "Other", "root-name-unexpected"}}},
        // The one file found by its root's name: under another root, the compile refuses it.
        {"DALI-2 tables under another root name: refused",
         {{"ParGen.xml", settings()},
          {"DALI2_Access.xml", "<Other><DALI2_Functions_Rules/><DALI2_SetAccess_Rules/></Other>"}},
         {{E, "DALI2_Access.xml", 0, "Other", "root-name-wrong"}, {E, "", 0, "", "compile"}}},
        {"console port on the Wi-Fi port",
         {{"ParGen.xml",
           settings("<WiFi_Port>10001</WiFi_Port><DALI_CONSOLE_PORT>10001</DALI_CONSOLE_PORT>")}},
         {{W, "ParGen.xml", 0, "DALI_CONSOLE_PORT", "port-clash"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const auto& [name, text] : c.files)
            dir.write(name, text);
        const std::vector<Finding> found = check_project(dir.path(), texts);
        std::vector<std::string> got, want;
        for (const Finding& f : found) {
            got.push_back(std::string(severity_name(f.severity)) + " " + f.file + " " +
                          std::to_string(f.row) + " " + f.field + " " + f.code);
            EXPECT_FALSE(f.message.empty());
        }
        for (const Expected& e : c.expected)
            want.push_back(std::string(severity_name(e.severity)) + " " + e.file + " " +
                           std::to_string(e.row) + " " + e.field + " " + e.code);
        EXPECT_EQ(got, want);
    }
}

#ifndef _WIN32
// A project file that is a link going round in a loop is a file that cannot be read: an error
// against it, not a missing file read as defaults.
TEST_F(ProjectCheckTest, ALinkThatLeadsNowhereIsAnErrorAgainstItsFile) {
    for (const char* file : {"ParGen.xml", "MQTT_Set_Topic.xml", "DALI2_Access.xml"}) {
        SCOPED_TRACE(file);
        test::TempDir dir;
        std::filesystem::create_symlink(file, dir / file); // itself: a loop
        const std::vector<Finding> found = check_project(dir.path(), texts);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].severity, Severity::error);
        EXPECT_EQ(found[0].file, file);
        EXPECT_EQ(found[0].code, "unreadable");
        for (const Finding& f : found)
            EXPECT_EQ(f.severity, Severity::error) << "no warning about defaults: " << f.code;
    }
}
#endif

TEST_F(ProjectCheckTest, ErrorsCarryTheWindowsOwnTexts) {
    test::TempDir dir;
    dir.write("ParGen.xml", settings("<Ethernet_SM3>x</Ethernet_SM3>"));
    // Row 1 is good and row 2 has "$STATUS" without its closing "$", so the message has to carry
    // the number 2.
    dir.write("MQTT_Set_Topic.xml",
              publish(topic_row("a") + topic_row("b", {{"Template", "$STATUS"}})));
    const std::vector<Finding> found = check_project(dir.path(), texts);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].message, texts[582]);
    // What the converter receives instead follows the window's message.
    EXPECT_EQ(found[1].code, "value-narrowed");
    // The row number stands between two entries of the text table.
    EXPECT_EQ(found[2].message, texts[751] + "2" + texts[778]);
    EXPECT_EQ(found[2].field, "MQTT_Publish.Template");
}

TEST_F(ProjectCheckTest, DaliErrorsCarryTheDialogsOwnText) {
    test::TempDir dir;
    dir.write("ParGen.xml", settings());
    // 1441 is one past the upper limit of 1440, while row 1 keeps Position 0, so the error must
    // name row 2.
    dir.write("DALI2_Access.xml",
              dali2(function_row(), rule_row() + rule_row({{"Position", "1441"}})));
    const std::vector<Finding> found = check_project(dir.path(), texts);
    // One finding only: unlike Command 256 in the table above, 1441 brings no value-narrowed error
    // with it.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, "Set Access - Error Row 2!! Position Must be Between 0 and 1440");
}

// Guards against false alarms: warnings count as well, so a new check that reports anything on
// this project fails here.
TEST_F(ProjectCheckTest, MaximalProjectIsClean) {
    test::TempDir dir;
    bench::write_maximal_project(dir.path());
    EXPECT_TRUE(check_project(dir.path(), texts).empty());
}

} // namespace
} // namespace corvane::core
