// One reading of each project file. For files in every odd shape a hand or another program may
// leave (another root name, repeated, missing and unknown elements or attributes, blanks, letter
// case, characters XML forbids), each window shows what the compiler serves, what the window
// writes back at OK compiles to the same banks, and the compiler's own quick walk finds what
// the shared reading finds.

#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/commsettings/pargen_file.h"
#include "core/dali/dali2_tables.h"
#include "core/dali/dali_devices.h"
#include "core/files/dali2_file.h"
#include "core/files/device_file.h"
#include "core/files/par_gen_file.h"
#include "core/files/topic_file.h"
#include "core/image/byte_buffer.h"
#include "core/image/compiler.h"
#include "core/image/dali_image.h"
#include "core/image/gen_param.h"
#include "core/image/mqtt_image.h"
#include "core/image/number_fields.h"
#include "core/mqtt/mqtt_topics.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace corvane::core;
using corvane::test::TempDir;
using corvane::test::write_text;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Settings that have the topic tables compiled whole and DALI-2 switched on.
constexpr const char* settings = "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL>"
                                 "<DALI_ENABLE_DALI_2>1</DALI_ENABLE_DALI_2></Par_Gen>";

std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

class FileReadingTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override { write(par_gen_file::file_name, settings); }
    void write(const char* name, const std::string& text) const { write_text(dir / name, text); }
    fs::path path(const char* name) const { return dir / name; }
    CompileResult compile() const { return compile_project(ProjectFiles::in(dir.path())); }
};

// ---- DALI_Access.xml ------------------------------------------------------------------------

std::string device(int n, const char* suffix, const std::string& text) {
    return element("DALI_ID_DEVICE_" + std::to_string(n) + suffix, text);
}

device_file::Device served_by(const BankImages& banks, int n) {
    namespace layout = dali_layout;
    const std::uint32_t flags = load_u16(banks.bank3.data() + layout::device_flags_offset + 4 +
                                         2 * static_cast<std::size_t>(n));
    device_file::Device d;
    d.served = flags & layout::device_enabled;
    d.start_break = flags & layout::device_start_break;
    d.min_max_value = flags & layout::device_min_max_value;
    if (flags & layout::device_recall_min_max) d.recall = device_file::RecallLevel::min_max;
    if (flags & layout::device_recall_old_value) d.recall = device_file::RecallLevel::old_value;
    return d;
}

device_file::Device shown_by(const DaliDevices& window, int n) {
    const Grid& g = window.grid();
    const int row = n + 1;
    device_file::Device d;
    d.served = g.text(row, dev_col::Enable) == "Y";
    d.min_max_value = g.text(row, dev_col::MinMaxValue) == "Y";
    d.start_break = g.text(row, dev_col::DimmingMode) == "Start Break";
    const std::string& recall = g.text(row, dev_col::RecallLevel);
    if (recall == device_file::recall_min_max_text) d.recall = device_file::RecallLevel::min_max;
    if (recall == device_file::recall_old_value_text)
        d.recall = device_file::RecallLevel::old_value;
    return d;
}

std::string describe(const device_file::Device& d) {
    return std::string(d.served ? "served" : "not served") +
           (d.start_break ? ", start break" : "") + (d.min_max_value ? ", min-max" : "") +
           (d.recall == device_file::RecallLevel::min_max     ? ", recall min-max"
            : d.recall == device_file::RecallLevel::old_value ? ", recall old value"
                                                              : "");
}

TEST_F(FileReadingTest, TheDeviceTableShowsWhatTheCompilerServes) {
    using device_file::Device;
    using device_file::RecallLevel;
    const std::string on = device(5, "", "1");
    const Device served{.served = true};
    const struct {
        const char* name;
        std::string file;
        std::optional<Device> device5; // std::nullopt: every reader refuses the file
    } cases[] = {
        {"the usual root", element("DALI_Access", on), served},
        {"another root name", element("Other", on), served},
        {"the root named as the DALI-2 file's", element(dali2_file::root_name, on), served},
        {"a declaration and a comment first", "<?xml version=\"1.0\"?><!--c-->" + element("X", on),
         served},
        {"the first of two counts", element("DALI_Access", device(5, "", "0") + on), Device{}},
        {"the first of two counts, on", element("DALI_Access", on + device(5, "", "0")), served},
        {"options without the device",
         element("DALI_Access",
                 device(5, "_MIN_MAN_VALUE", "1") +
                     device(5, "_RECALL_LEVEL", "Recall Old Value Level for Switch")),
         Device{.min_max_value = true, .recall = RecallLevel::old_value}},
        {"start break", element("DALI_Access", on + device(5, "_DIMMING_MODE", "Start Break")),
         Device{.served = true, .start_break = true}},
        {"names of no device",
         element("DALI_Access", element("DALI_ID_DEVICE_05", "1") + device(64, "", "1") +
                                    device(5, "_X", "1") + element("DALI_ID_DEVICE_", "1") +
                                    element("Other", "1")),
         Device{}},
        {"another letter case",
         element("DALI_Access", element("dali_id_device_5", "1") +
                                    device(5, "_min_man_value", "1") +
                                    device(5, "_DIMMING_MODE", "start break") +
                                    device(5, "_RECALL_LEVEL", "recall min-max level for switch")),
         Device{}},
        {"blanks around the texts",
         element("DALI_Access", device(5, "", " 1") + device(5, "_MIN_MAN_VALUE", "1 ") +
                                    device(5, "_RECALL_LEVEL", " Recall Min-Max Level for Switch")),
         Device{}},
        {"a text in pieces",
         element("DALI_Access",
                 device(5, "", "<![CDATA[1]]>") + device(5, "_MIN_MAN_VALUE", "<x/>1<!--c-->")),
         Device{.served = true, .min_max_value = true}},
        {"a control character", element("DALI_Access", device(5, "", "1&#1;")), std::nullopt},
        {"U+FFFF", element("DALI_Access", device(5, "", "1\xEF\xBF\xBF")), std::nullopt},
        {"a second top-level element", element("DALI_Access", on) + "<More/>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(device_file::file_name, c.file);
        const CompileResult compiled = compile();
        DaliDevices window;
        const Result<> loaded = window.load(path(device_file::file_name));
        if (!c.device5) {
            EXPECT_FALSE(compiled);
            ASSERT_FALSE(loaded);
            EXPECT_EQ(compiled.reason(), loaded.reason());
            continue;
        }
        ASSERT_TRUE(compiled) << compiled.reason();
        ASSERT_TRUE(loaded) << loaded.reason();
        for (int n = 0; n < device_file::device_count; ++n)
            EXPECT_EQ(describe(shown_by(window, n)), describe(served_by(*compiled, n))) << n;
        EXPECT_EQ(describe(shown_by(window, 5)), describe(*c.device5));

        // What OK writes, the converter receives alike.
        write(device_file::file_name, window.file_xml());
        const CompileResult again = compile();
        ASSERT_TRUE(again) << again.reason();
        EXPECT_EQ(again->bank3, compiled->bank3);
    }
}

// ---- DALI2_Access.xml -----------------------------------------------------------------------

std::string dali2(const std::string& functions, const std::string& rules,
                  const std::string& root = dali2_file::root_name) {
    return element(root, element(dali2_file::functions_section, functions) +
                             element(dali2_file::rules_section, rules));
}

const std::string functions = "<row Function=\"Dim Up\" Condition=\"No Condition\" Value=\"1\" "
                              "Channel=\"DALI Channel 1\" Val=\"7\" Val=\"9\" "
                              "Next_Function=\"0\" Mnemonic=\"f\"/>"
                              "<row Function=\"Toggle\" Condition=\"No Condition\" Value=\"2,5\" "
                              "Channel=\"DALI Group 3\" Val=\"8\" Next_Function=\"1\" "
                              "Mnemonic=\"g\"/>";

// A rule for a device, at a position of its own; attributes go first, so they win over the
// usual ones when one is repeated.
std::string rule(int position, const std::string& attributes) {
    return "<row " + attributes +
           " Enable=\"N\" DeviceSensor=\"Device\" Type=\"Dimmer\" ChannelNumber=\"1\" "
           "Instance=\"0\" Command=\"0\" TimeSend=\"0\" TimeOut=\"0\" Function=\"1 - f\" "
           "Position=\"" +
           std::to_string(position) + "\" NumBytes=\"1\" Mnemonic=\"m\"/>";
}

TEST_F(FileReadingTest, TheRuleTablesTickWhatTheCompilerEnables) {
    const std::string yes = rule(10, "Enable=\"Y\"");
    const struct {
        const char* name;
        std::string file;
        std::vector<int> enabled; // the positions of the rules compiled, in order
        bool refused = false;     // by every reader, for the same reason
        std::string reason = {};  // a part of that reason
    } cases[] = {
        {"the usual root",
         dali2(functions, yes + rule(11, "") + rule(12, "Enable=\"Y\"")),
         {10, 12}},
        // This file alone is found by its root's name.
        {"another root name",
         dali2(functions, yes, "Other"),
         {},
         true,
         "DALI2_Access.xml: the root element is \"Other\", not DALI2_Access"},
        {"the root in other letters",
         dali2(functions, yes, "dali2_access"),
         {},
         true,
         "the root element is \"dali2_access\""},
        {"the root cut short", dali2(functions, yes, "DALI2"), {}, true, "\"DALI2\""},
        {"the root named as the device file's",
         "<!--c-->" + dali2(functions, yes, device_file::root_name),
         {},
         true,
         "the root element is \"DALI_Access\", not DALI2_Access"},
        {"a declaration and a comment before the root",
         "<?xml version=\"1.0\"?><!--c-->" + dali2(functions, yes),
         {10}},
        {"Enable in another letter case or with blanks",
         dali2(functions, rule(1, "Enable=\"y\"") + rule(2, "Enable=\" Y\"") +
                              rule(3, "Enable=\"Y \"") + rule(4, "Enable=\"YY\"") +
                              rule(5, "Enable=\"\"") + yes),
         {10}},
        {"no Enable",
         dali2(functions, "<row DeviceSensor=\"Device\" Mnemonic=\"m\"/>" + yes),
         {10}},
        {"a repeated Enable: the first counts",
         dali2(functions, rule(1, "Enable=\"Y\"") + "<row Enable=\"N\" Enable=\"Y\" "
                                                    "DeviceSensor=\"Device\" Position=\"2\"/>"),
         {1}},
        {"attributes named like Enable",
         dali2(functions, rule(1, "enable=\"Y\" Enabled=\"Y\"")),
         {}},
        {"an event the window does not show",
         dali2(functions,
               rule(1, "Enable=\"Y\" Event=\"Short Press\"") + rule(2, "Enable=\"Y\" Event=\"5\"")),
         {1, 2}},
        {"a second rules section is not read",
         element(dali2_file::root_name,
                 element(dali2_file::functions_section, functions) +
                     element(dali2_file::rules_section, yes) +
                     element(dali2_file::rules_section, rule(20, "Enable=\"Y\""))),
         {10}},
        {"rows under other names",
         dali2(functions, "<Row Enable=\"Y\" DeviceSensor=\"Device\"/><rows Enable=\"Y\"/>" + yes +
                              "text between rows<!--c-->"),
         {10}},
        {"no rules section",
         element(dali2_file::root_name, element(dali2_file::functions_section, functions)),
         {},
         true},
        {"no functions section",
         element(dali2_file::root_name, element(dali2_file::rules_section, yes)),
         {},
         true},
        {"a control character", dali2(functions, rule(1, "Mnemonic=\"a&#x1F;\"")), {}, true},
        {"U+FFFE", dali2(functions, rule(1, "Mnemonic=\"a\xEF\xBF\xBE\"")), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(dali2_file::file_name, c.file);
        const CompileResult compiled = compile();
        Dali2Tables window;
        const Result<> loaded = window.load(path(dali2_file::file_name));
        if (c.refused) {
            EXPECT_FALSE(compiled);
            ASSERT_FALSE(loaded);
            EXPECT_EQ(compiled.reason(), loaded.reason());
            EXPECT_THAT(loaded.reason(), HasSubstr(c.reason));
            EXPECT_EQ(window.rule_count(), 0);
            EXPECT_EQ(window.function_count(), 0);
            continue;
        }
        EXPECT_FALSE(window.foreign_root());
        ASSERT_TRUE(compiled) << compiled.reason();
        ASSERT_TRUE(loaded) << loaded.reason();

        // The compiler's walk enables the rows the shared reading enables.
        std::vector<int> compiled_positions;
        const std::uint32_t rule_count =
            load_u32(compiled->bank1.data() + gen_param_layout::DALI2_Rule_Count);
        for (std::size_t k = 0; k < rule_count; ++k)
            compiled_positions.push_back(static_cast<int>(
                load_u16(compiled->bank3.data() + k * dali_layout::rule_size + 12)));
        EXPECT_EQ(compiled_positions, c.enabled);
        const Result<xml::Document> doc = xml::Document::load(path(dali2_file::file_name));
        ASSERT_TRUE(doc);
        const Result<pugi::xml_node> root = dali2_file::find_root(*doc);
        ASSERT_TRUE(root);
        const Result<dali2_file::Reading> reading = dali2_file::read(*root);
        ASSERT_TRUE(reading);
        std::vector<int> read_positions;
        for (const dali2_file::RuleRow& row : reading->rules) {
            if (dali2_file::rule_enabled(row[dali2_file::Enable]))
                read_positions.push_back(*parse_int(row.text(dali2_file::Position)));
        }
        EXPECT_EQ(read_positions, c.enabled);

        // The window ticks those rows.
        std::vector<int> ticked;
        for (int row = 1; row <= window.rule_count(); ++row) {
            if (window.rules().cell(row, rule_col::Enable).checked)
                ticked.push_back(*parse_int(window.rules().text(row, rule_col::Position)));
        }
        EXPECT_EQ(ticked, c.enabled);

        // What OK writes, the converter receives alike.
        write(dali2_file::file_name, window.file_xml());
        const CompileResult again = compile();
        ASSERT_TRUE(again) << again.reason();
        EXPECT_EQ(again->bank1, compiled->bank1);
        EXPECT_EQ(again->bank3, compiled->bank3);
    }
}

// ---- MQTT_Set_Topic.xml ---------------------------------------------------------------------

std::string topics(const std::string& publish, const std::string& subscribe = "",
                   const std::string& root = topic_file::root_name) {
    return element(root, element(topic_file::publish_section, publish) +
                             element(topic_file::subscribe_section, subscribe));
}

// A published topic; attributes go first, so they win over the usual ones when one is repeated.
std::string topic(int n, const std::string& attributes = "") {
    return "<row " + attributes + " Topic=\"t/" + std::to_string(n) +
           "\" Retained=\"N\" QoS=\"1\" DataType=\"INT\" Dimension=\"2\" Template=\"$VALUE$\" "
           "OnChange=\"N\" OnCMD=\"N\" OnTimer=\"N\" Time=\"100\" Channel=\"5\" Mnemonic=\"m" +
           std::to_string(n) + "\"/>";
}

const std::string subscription =
    "<row Topic=\"cmd\" QoS=\"1\" DataType=\"INT\" Dimension=\"2\" Position=\"3\" "
    "Template=\"$VALUE$\" Mnemonic=\"s\"/>";

// The flags of a published topic as the compiler stored them: "R" retained, "C" on change,
// "M" on command, "T" on its timer.
std::string compiled_flags(const TMQTT_Publish_Data& data) {
    namespace layout = mqtt_layout;
    return std::string(data.Retained ? "R" : "") +
           (data.Options & layout::option_on_change ? "C" : "") +
           (data.Options & layout::option_on_command ? "M" : "") +
           (data.Options & layout::option_on_timer ? "T" : "");
}

std::string shown_flags(const Grid& publish, int row) {
    return std::string(publish.text(row, pub_col::Retained) == "Y" ? "R" : "") +
           (publish.text(row, pub_col::OnChange) == "Y" ? "C" : "") +
           (publish.text(row, pub_col::OnCMD) == "Y" ? "M" : "") +
           (publish.text(row, pub_col::OnTimer) == "Y" ? "T" : "");
}

std::string read_flags(const topic_file::PublishRow& row) {
    namespace pub = topic_file::pub;
    return std::string(topic_file::flag_on(row[pub::Retained]) ? "R" : "") +
           (topic_file::flag_on(row[pub::OnChange]) ? "C" : "") +
           (topic_file::flag_on(row[pub::OnCMD]) ? "M" : "") +
           (topic_file::flag_on(row[pub::OnTimer]) ? "T" : "");
}

TEST_F(FileReadingTest, TheTopicTablesShowWhatTheCompilerPublishes) {
    std::string many;
    for (int n = 1; n <= 103; ++n)
        many += topic(n, n % 2 ? "Retained=\"y\"" : "");
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> flags; // of each published topic compiled
        bool refused = false;           // by every reader, for the same reason
    } cases[] = {
        {"the usual root",
         topics(topic(1, "Retained=\"Y\" OnChange=\"Y\"") + topic(2, "OnCMD=\"Y\" OnTimer=\"Y\""),
                subscription),
         {"RC", "MT"}},
        {"another root name", topics(topic(1, "OnChange=\"Y\""), subscription, "Other"), {"C"}},
        {"the root in other letters",
         topics(topic(1, "OnCMD=\"Y\""), subscription, "mqtt_set_topic"),
         {"M"}},
        {"letter case and blanks",
         topics(topic(1, "Retained=\"y\" OnChange=\" Y\" OnCMD=\"Y \" OnTimer=\"yes\"") +
                topic(2, "OnChange=\"n\" OnCMD=\"\" OnTimer=\"y\"")),
         {"R", "T"}},
        {"flags missing",
         topics("<row Topic=\"t\" Retained=\"Y\" QoS=\"0\" Channel=\"1\" Mnemonic=\"\"/>"),
         {"R"}},
        {"a repeated flag: the first counts",
         topics(topic(1, "Retained=\"N\" Retained=\"Y\" OnTimer=\"Y\" OnTimer=\"N\"")),
         {"T"}},
        {"attributes named like the flags",
         topics(topic(1, "retained=\"Y\" OnChanged=\"Y\" ONCMD=\"Y\" OnTimerX=\"Y\"")),
         {""}},
        {"line breaks in a topic", topics(topic(1, "Topic=\"a&#13;&#10;b\" OnCMD=\"y\"")), {"M"}},
        {"a second publish section is not read",
         element(topic_file::root_name,
                 element(topic_file::publish_section, topic(1)) +
                     element(topic_file::publish_section, topic(2, "Retained=\"Y\"")) +
                     element(topic_file::subscribe_section, "")),
         {""}},
        {"rows under other names",
         topics("<Row Topic=\"x\"/>" + topic(1) + "<ROW Topic=\"y\"/>text<!--c-->"),
         {""}},
        {"more rows than the table holds", topics(many), {}},
        {"no subscribe section",
         element(topic_file::root_name, element(topic_file::publish_section, topic(1))),
         {},
         true},
        {"no publish section",
         element(topic_file::root_name, element(topic_file::subscribe_section, subscription)),
         {},
         true},
        {"a control character", topics(topic(1, "Mnemonic=\"\x02\"")), {}, true},
        {"U+FFFF", topics(topic(1, "Template=\"&#xFFFF;\"")), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(topic_file::file_name, c.file);
        const CompileResult compiled = compile();
        MqttTopics window;
        const Result<> loaded = window.load(path(topic_file::file_name));
        if (c.refused) {
            EXPECT_FALSE(compiled);
            ASSERT_FALSE(loaded);
            EXPECT_EQ(compiled.reason(), loaded.reason());
            continue;
        }
        ASSERT_TRUE(compiled) << compiled.reason();
        ASSERT_TRUE(loaded) << loaded.reason();

        // The compiler's walk over the rows, against the shared reading.
        const Result<xml::Document> doc = xml::Document::load(path(topic_file::file_name));
        ASSERT_TRUE(doc);
        const topic_file::Reading reading = topic_file::read(doc->root());
        TMQTT mqtt;
        mqtt.Mode = 2;
        mqtt.read_topic_lists(doc->root(), NumberReader());
        ASSERT_EQ(mqtt.Publish_Data.size(),
                  std::min<std::size_t>(reading.publish.size(), mqtt_layout::max_publish_topics));
        ASSERT_LE(mqtt.Publish_Data.size(), static_cast<std::size_t>(MqttTopics::publish_rows));
        for (std::size_t i = 0; i < mqtt.Publish_Data.size(); ++i) {
            SCOPED_TRACE(i);
            const TMQTT_Publish_Data& data = mqtt.Publish_Data[i];
            const topic_file::PublishRow& row = reading.publish[i];
            EXPECT_EQ(compiled_flags(data), read_flags(row));
            EXPECT_EQ(data.Publish_Topic.CString, remove_line_breaks(*row[topic_file::pub::Topic]));
            EXPECT_EQ(data.Description, *row[topic_file::pub::Mnemonic]);
            // The window shows each row as the compiler publishes it.
            const int grid_row = static_cast<int>(i) + 1;
            EXPECT_EQ(shown_flags(window.publish(), grid_row), compiled_flags(data));
            EXPECT_EQ(window.publish().text(grid_row, pub_col::Topic),
                      *row[topic_file::pub::Topic]);
        }
        EXPECT_EQ(mqtt.Topic_Filters.size(), reading.subscribe.size());
        if (!c.flags.empty()) {
            std::vector<std::string> flags;
            for (const TMQTT_Publish_Data& data : mqtt.Publish_Data)
                flags.push_back(compiled_flags(data));
            EXPECT_EQ(flags, c.flags);
        }

        // What OK writes, the converter receives alike.
        ASSERT_TRUE(window.save(path(topic_file::file_name)));
        const CompileResult again = compile();
        ASSERT_TRUE(again) << again.reason();
        EXPECT_EQ(again->bank2, compiled->bank2);
    }
}

// ---- ParGen.xml -----------------------------------------------------------------------------

// Whether the banks hold the flag switched on.
bool compiled_on(const BankImages& banks, std::string_view name) {
    namespace gen = gen_param_layout;
    namespace mqtt = mqtt_layout;
    const std::uint8_t* const b1 = banks.bank1.data();
    const std::uint8_t* const b2 = banks.bank2.data();
    const std::uint32_t dali_flags = load_u32(b1 + gen::DALI_Option_Flags);
    if (name == par::DALI_DISABLE_SCAN) return dali_flags & gen::flag_dali_scan_disabled;
    if (name == par::DALI_ENABLE_DALI_2) return dali_flags & gen::flag_dali2_enabled;
    if (name == par::Ethernet_EN_GAT) return load_u32(b1 + gen::Gateway) != 0xFFFFFFFF;
    if (name == par::Ethernet_EN_DNS) return load_u32(b1 + gen::DNS_Server) != 0xFFFFFFFF;
    if (name == par::MQTT_Clean_Session) return b2[mqtt::CleanSession] != 0;
    if (name == par::MQTT_WillFlag) return b2[mqtt::WillFlag] != 0;
    if (name == par::MQTT_Will_Retained) return b2[mqtt::Will_Retained] != 0;
    if (name == par::MQTT_PublishTopicConnection) return b2[mqtt::onconnectFlag] != 0;
    if (name == par::MQTT_Connection_Retained) return b2[mqtt::onconnect_reteined] != 0;
    if (name == par::TLS_Enable) return load_u32(b2 + mqtt::TLS_Flag) != 0;
    if (name == par::TLS_En_Server_Auth) return load_u32(b2 + mqtt::TLS_Server_Authentication) != 0;
    if (name == par::TLS_En_Client_Auth) return load_u32(b2 + mqtt::TLS_Client_Authentication) != 0;
    ADD_FAILURE() << "not a flag the compiler reads: " << name;
    return false;
}

TEST_F(FileReadingTest, TheSettingsWindowTicksTheFlagsTheCompilerSets) {
    const std::string_view flags[] = {
        par::DALI_DISABLE_SCAN,  par::DALI_ENABLE_DALI_2,          par::Ethernet_EN_GAT,
        par::Ethernet_EN_DNS,    par::MQTT_Clean_Session,          par::MQTT_WillFlag,
        par::MQTT_Will_Retained, par::MQTT_PublishTopicConnection, par::MQTT_Connection_Retained,
        par::TLS_Enable,         par::TLS_En_Server_Auth,          par::TLS_En_Client_Auth,
    };
    const std::optional<std::string> texts[] = {
        "1", "0", "01", "+1", "2", "256", "-1", " 1", "1 ", "y", "", "true", std::nullopt,
    };
    for (const std::string_view name : flags) {
        for (const auto& text : texts) {
            SCOPED_TRACE(std::string(name) + " = " + (text ? "\"" + *text + "\"" : "absent"));
            const std::string body = text ? element(std::string(name), *text) : "";
            write(par_gen_file::file_name, element(par_gen_file::root_name, body));
            const CompileResult compiled = compile();
            ASSERT_TRUE(compiled) << compiled.reason();
            ParGenModel window;
            ASSERT_TRUE(window.load(path(par_gen_file::file_name)));
            const bool on = compiled_on(*compiled, name);
            EXPECT_EQ(window.flag(name), on);

            // What OK writes, the converter takes as on or off alike.
            write(par_gen_file::file_name, window.to_xml());
            const CompileResult again = compile();
            ASSERT_TRUE(again) << again.reason();
            EXPECT_EQ(compiled_on(*again, name), on);
        }
    }
}

TEST_F(FileReadingTest, TheSettingsWindowHoldsWhatTheCompilerReads) {
    const std::string usual = element(par::MQTT_Client_ID.data(), " id ") +
                              element(par::TLS_Enable.data(), "1") +
                              element(par::DALI_CONSOLE_PORT.data(), "10002");
    const struct {
        const char* name;
        std::string file;
        bool refused = false; // by every reader, for the same reason
    } cases[] = {
        {"the usual root", element(par_gen_file::root_name, usual)},
        {"another root name", "<!--c-->" + element("Other", usual)},
        {"the root named as the DALI-2 file's", element(dali2_file::root_name, usual)},
        {"the first of two counts",
         element(par_gen_file::root_name, usual + element(par::MQTT_Client_ID.data(), "second") +
                                              element(par::TLS_Enable.data(), "0"))},
        {"names in another letter case and unknown ones",
         element(par_gen_file::root_name, element("tls_enable", "1") +
                                              element("MQTT_CLIENT_ID", "x") +
                                              element("Unknown", "1") + usual)},
        {"an element in pieces",
         element(par_gen_file::root_name,
                 element(par::MQTT_Username.data(), "a<![CDATA[<b>]]><!--c-->c") + usual)},
        {"a control character",
         element(par_gen_file::root_name, element(par::MQTT_Password.data(), "a\x07")), true},
        {"U+FFFE", element(par_gen_file::root_name, element(par::MQTT_Password.data(), "&#65534;")),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(par_gen_file::file_name, c.file);
        const CompileResult compiled = compile();
        ParGenModel window;
        const Result<ParLoad> loaded = window.load(path(par_gen_file::file_name));
        if (c.refused) {
            EXPECT_FALSE(compiled);
            ASSERT_FALSE(loaded);
            EXPECT_EQ(compiled.reason(), loaded.reason());
            continue;
        }
        ASSERT_TRUE(compiled) << compiled.reason();
        ASSERT_TRUE(loaded) << loaded.reason();
        // Every file holds the usual values: the root is the first element, whatever its name.
        EXPECT_EQ(load_u16(compiled->bank1.data() + gen_param_layout::DALI_Console_Port), 10002);
        EXPECT_EQ(window.value(par::DALI_CONSOLE_PORT), "10002");

        // What OK writes, the converter receives alike.
        write(par_gen_file::file_name, window.to_xml());
        const CompileResult again = compile();
        ASSERT_TRUE(again) << again.reason();
        EXPECT_EQ(again->bank1, compiled->bank1);
        EXPECT_EQ(again->bank2, compiled->bank2);
    }
}

} // namespace
