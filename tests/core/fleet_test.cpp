// Template projects: the placeholders, filling a template, the sites file and the fleet.

#include "core/check/image_diff.h"
#include "core/check/project_check.h"
#include "core/files/dali2_file.h"
#include "core/files/par_gen_file.h"
#include "core/fleet/placeholder.h"
#include "core/fleet/sites_csv.h"
#include "core/image/compiler.h"
#include "core/shell/project_template.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

std::vector<std::string> names_in_text(std::string_view text) {
    std::vector<std::string> names;
    for (const fleet::PlaceholderSpan& span : fleet::placeholders_in(text))
        names.emplace_back(span.name);
    return names;
}

TEST(PlaceholderTest, OnlyWellFormedNamesOutsideKeywordsArePlaceholders) {
    const std::string longest(64, 'N');
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"${A}", {"A"}},
        {"x${_b9}y${C}z", {"_b9", "C"}},
        {"$", {}},
        {"${", {}},
        {"${}", {}},
        {"${1x}", {}},
        {"${A-B}", {}},
        {"$CHANNEL$", {}},
        // The "$" that closes a keyword opens nothing.
        {"$CHANNEL${X}", {}},
        {"$VALUE$${UNIT}", {"UNIT"}},
        {"${X}$VALUE$", {"X"}},
        {"$${X}", {"X"}},
        {"${Ä}", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names_in_text(c.text), c.names) << c.text;
    EXPECT_EQ(names_in_text("${" + longest + "}"), std::vector<std::string>{longest});
    EXPECT_TRUE(names_in_text("${" + longest + "N}").empty());
}

// A template with a placeholder in every kind of field.
const char* const template_pargen =
    "<Par_Gen><MQTT_Server_URL>broker.example</MQTT_Server_URL>"
    "<MQTT_Client_ID>conv-${SITE}</MQTT_Client_ID><Ethernet_IP1>192</Ethernet_IP1>"
    "<Ethernet_IP2>168</Ethernet_IP2><Ethernet_IP3>1</Ethernet_IP3>"
    "<Ethernet_IP4>${IP4}</Ethernet_IP4><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>";
const char* const template_topics =
    "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"${SITE}/lamp\" Retained=\"N\" QoS=\"0\" "
    "DataType=\"\" Dimension=\"\" Position=\"\" IPAddress=\"\" FormatHex=\"N\" "
    "InputTemplate=\"\" Template=\"$VALUE$${UNIT}\" OnChange=\"Y\" OnCMD=\"N\" OnTimer=\"N\" "
    "Time=\"\" Channel=\"1\" Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>";
const char* const template_dali2 =
    "<DALI2_Access><DALI2_Functions_Rules/><DALI2_SetAccess_Rules><row Enable=\"Y\" "
    "DeviceSensor=\"Device\" Type=\"Dimmer\" ChannelNumber=\"${CH}\" Instance=\"0\" "
    "Command=\"0\" TimeSend=\"0\" TimeOut=\"0\" Function=\"0 - None\" Position=\"0\" "
    "NumBytes=\"1\" Mnemonic=\"${ROOM} light\"/></DALI2_SetAccess_Rules></DALI2_Access>";
// No placeholder: copied byte for byte, odd spacing and all.
const char* const template_devices =
    "<?xml version=\"1.0\"?>\n<DALI_Access>  <DALI_ID_DEVICE_1>1</DALI_ID_DEVICE_1>\r\n"
    "</DALI_Access>\n";

void write_template(const test::TempDir& dir) {
    dir.write("ParGen.xml", template_pargen);
    dir.write("MQTT_Set_Topic.xml", template_topics);
    dir.write("DALI2_Access.xml", template_dali2);
    dir.write("DALI_Access.xml", template_devices);
}

fleet::Values sample_values() {
    return {{"SITE", "north"}, {"IP4", "20"}, {"UNIT", " W"}, {"CH", "1"}, {"ROOM", "hall"}};
}

TEST(PlaceholderTest, EachPlaceholderIsNamedByFileRowAndField) {
    test::TempDir dir;
    write_template(dir);
    const auto found = fleet::find_placeholders(dir.path());
    ASSERT_TRUE(found) << found.reason();
    std::vector<std::string> places;
    for (const fleet::Placeholder& p : *found)
        places.push_back(p.name + " @ " + fleet::place_text(p));
    EXPECT_EQ(places, (std::vector<std::string>{
                          "SITE @ ParGen.xml, MQTT_Client_ID",
                          "IP4 @ ParGen.xml, Ethernet_IP4",
                          "SITE @ MQTT_Set_Topic.xml, row 1, MQTT_Publish.Topic",
                          "UNIT @ MQTT_Set_Topic.xml, row 1, MQTT_Publish.Template",
                          "CH @ DALI2_Access.xml, row 1, DALI2_SetAccess_Rules.ChannelNumber",
                          "ROOM @ DALI2_Access.xml, row 1, DALI2_SetAccess_Rules.Mnemonic",
                      }));
    EXPECT_EQ(fleet::placeholder_names(*found),
              (std::vector<std::string>{"SITE", "IP4", "UNIT", "CH", "ROOM"}));
}

std::string file_text(const std::vector<fleet::FileText>& files, std::string_view name) {
    for (const fleet::FileText& f : files)
        if (f.name == name) return f.text;
    return "(none)";
}

TEST(PlaceholderTest, FillingRefusesWhatDoesNotMatchTheTemplate) {
    test::TempDir dir;
    write_template(dir);
    const auto with = [](const char* name, const char* value) {
        fleet::Values v = sample_values();
        v[name] = value;
        return v;
    };
    fleet::Values missing = sample_values();
    missing.erase("ROOM");
    struct Case {
        const char* what;
        fleet::Values values;
        int text; // 0: filled
    };
    const Case cases[] = {
        {"complete", sample_values(), 0},
        {"a value missing", missing, 983},
        {"a value no placeholder takes", with("FLOOR", "2"), 984},
        {"a value XML cannot hold", with("ROOM", "a\x01"), 986},
        {"a value that is not UTF-8", with("ROOM", "B\xFCro"), 986},
        {"markup in a value", with("ROOM", "<b>&\"'"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto filled = fleet::fill_template(dir.path(), c.values);
        if (c.text != 0) {
            ASSERT_FALSE(filled);
            EXPECT_EQ(filled.failure().text, c.text);
            continue;
        }
        ASSERT_TRUE(filled) << filled.reason();
        EXPECT_EQ(file_text(*filled, "DALI_Access.xml"), template_devices);
        EXPECT_THAT(file_text(*filled, "MQTT_Set_Topic.xml"), HasSubstr("Topic=\"north/lamp\""));
        EXPECT_THAT(file_text(*filled, "MQTT_Set_Topic.xml"), HasSubstr("Template=\"$VALUE$ W\""));
    }
    EXPECT_EQ(fleet::values_from_pairs({{"A", "1"}, {"B", "2"}, {"A", "3"}}).failure().text, 985);

    // A placeholder the file does not spell out cannot be replaced: refused, not left in.
    for (const std::string& spelled : {std::string("&#36;{IP4}"), std::string("$&#123;IP4}")}) {
        SCOPED_TRACE(spelled);
        test::TempDir other;
        write_template(other);
        std::string pargen = test::read_text(other / "ParGen.xml");
        pargen.replace(pargen.find("${IP4}"), 6, spelled);
        other.write("ParGen.xml", pargen);
        const auto filled = fleet::fill_template(other.path(), sample_values());
        ASSERT_FALSE(filled);
        EXPECT_EQ(filled.failure().text, 987);
        EXPECT_THAT(filled.reason(), HasSubstr("ParGen.xml, Ethernet_IP4"));
    }
}

TEST(PlaceholderTest, ValuesLandAsTextAndAreNotExpandedAgain) {
    test::TempDir dir, made;
    write_template(dir);
    fleet::Values values = sample_values();
    values["ROOM"] = "<b>&\"'\n";
    values["SITE"] = "${IP4}";
    const auto filled = fleet::fill_template(dir.path(), values);
    ASSERT_TRUE(filled) << filled.reason();
    for (const fleet::FileText& f : *filled)
        made.write(f.name, f.text);
    const auto dali2 = dali2_file::load(made / "DALI2_Access.xml");
    ASSERT_TRUE(dali2 && *dali2) << dali2.reason();
    EXPECT_EQ((*dali2)->rules.at(0).text(dali2_file::Mnemonic), "<b>&\"'\n light");
    // The value's "${IP4}" stays as it was given: the made project still holds a placeholder.
    const auto left = fleet::find_placeholders(made.path());
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 2u);
    EXPECT_EQ(fleet::place_text(left->front()), "ParGen.xml, MQTT_Client_ID");
}

// Inside a CDATA section a value is read as it stands: it goes in as given, and what a section
// cannot hold ("]]>", also one the value makes with the template's text beside it, and a
// carriage return) is split off, so that every value reads back byte for byte.
TEST(PlaceholderTest, AValueInACDataSectionReadsBackAsGiven) {
    const char* const pargen =
        "<Par_Gen><!-- a comment may hold <![CDATA[ as text -->"
        "<MQTT_Client_ID>${V}</MQTT_Client_ID>"
        "<MQTT_Password><![CDATA[${V}]]></MQTT_Password>"
        "<WiFi_PWD><![CDATA[]]${V}>]]></WiFi_PWD>"
        "<WiFi_SSID><![CDATA[]${V}]>]]></WiFi_SSID>"
        "<WiFi_Name><![CDATA[${V}${V}]]></WiFi_Name>"
        "<MQTT_Server_URL>b</MQTT_Server_URL><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>";
    const std::string values[] = {
        "a&b<c", "]]>", "x]]", "]>", ">", "]", "a]]>b]]>", "line\r\nbreak\r", "", "&amp;", " ",
    };
    const auto value_of = [](const par_gen_file::Reading& r, std::string_view name) {
        return r.values[par_element_index(name)];
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        test::TempDir tmpl, made;
        tmpl.write("ParGen.xml", pargen);
        const auto filled = fleet::fill_template(tmpl.path(), {{"V", v}});
        ASSERT_TRUE(filled) << filled.reason();
        made.write("ParGen.xml", file_text(*filled, "ParGen.xml"));
        const auto read = par_gen_file::load(made / "ParGen.xml");
        ASSERT_TRUE(read && *read) << read.reason();
        EXPECT_EQ(value_of(**read, "MQTT_Client_ID"), v);
        EXPECT_EQ(value_of(**read, "MQTT_Password"), v);
        EXPECT_EQ(value_of(**read, "WiFi_PWD"), "]]" + v + ">");
        EXPECT_EQ(value_of(**read, "WiFi_SSID"), "]" + v + "]>");
        EXPECT_EQ(value_of(**read, "WiFi_Name"), v + v);
    }
    // A value without anything to split goes in as it is.
    test::TempDir tmpl;
    tmpl.write("ParGen.xml", "<Par_Gen><MQTT_Password><![CDATA[${V}]]></MQTT_Password></Par_Gen>");
    const auto filled = fleet::fill_template(tmpl.path(), {{"V", "a&b<c"}});
    ASSERT_TRUE(filled) << filled.reason();
    EXPECT_EQ(file_text(*filled, "ParGen.xml"),
              "<Par_Gen><MQTT_Password><![CDATA[a&b<c]]></MQTT_Password></Par_Gen>");
}

// The compile's quick look goes over the parsed bytes many at a time: an opening is found
// wherever it falls in the file, and a "$" and "{" apart are no opening.
TEST(PlaceholderTest, TheCompileFindsAnOpeningAtEveryOffset) {
    test::TempDir dir;
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        const std::string pad(static_cast<std::size_t>(k), 'x');
        dir.write("ParGen.xml",
                  "<Par_Gen><MQTT_Client_ID>" + pad + "${ID}</MQTT_Client_ID></Par_Gen>");
        EXPECT_THAT(compile_project(ProjectFiles::in(dir.path())).reason(),
                    HasSubstr("MQTT_Client_ID still holds the placeholder ${ID}"));
        dir.write("ParGen.xml",
                  "<Par_Gen><MQTT_Client_ID>" + pad + "$x{ID}$</MQTT_Client_ID></Par_Gen>");
        EXPECT_TRUE(compile_project(ProjectFiles::in(dir.path())));
    }
}

TEST(PlaceholderTest, CompileRefusesATemplateAndCheckReportsItAsInformation) {
    test::TempDir dir;
    write_template(dir);
    const CompileResult compiled = compile_project(ProjectFiles::in(dir.path()));
    ASSERT_FALSE(compiled);
    EXPECT_THAT(compiled.reason(),
                HasSubstr("ParGen.xml, MQTT_Client_ID still holds the placeholder ${SITE}"));
    dir.write("ParGen.xml", "<Par_Gen/>");
    EXPECT_THAT(compile_project(ProjectFiles::in(dir.path())).reason(),
                HasSubstr("MQTT_Set_Topic.xml, row 1, MQTT_Publish.Topic still holds the "
                          "placeholder ${SITE}"));

    // A QoS and a rule's Instance as placeholders would trip the windows and the compile.
    write_template(dir);
    std::string topics = template_topics;
    topics.replace(topics.find("QoS=\"0\""), 7, "QoS=\"${QOS}\"");
    dir.write("MQTT_Set_Topic.xml", topics);
    TextTable texts;
    texts.Build_Text_Table();
    const std::vector<Finding> findings = check_project(dir.path(), texts);
    int infos = 0;
    for (const Finding& f : findings) {
        EXPECT_NE(f.severity, Severity::error) << f.file << " " << f.field << ": " << f.message;
        if (f.severity == Severity::info) {
            ++infos;
            EXPECT_EQ(f.code, "placeholder");
        }
    }
    EXPECT_EQ(infos, 7);
}

TEST(SitesCsvTest, ReadsWhatSpreadsheetsWrite) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::vector<std::string>> rows; // header first
        int line_of_last = 0;
    };
    const Case cases[] = {
        {"plain", "name,IP\na,1\nb,2\n", {{"name", "IP"}, {"a", "1"}, {"b", "2"}}, 3},
        {"byte-order mark and CRLF",
         "\xEF\xBB\xBFname,IP\r\na,1\r\n",
         {{"name", "IP"}, {"a", "1"}},
         2},
        {"semicolons, commas in values",
         "name;IP;T\na;1,5;x\n",
         {{"name", "IP", "T"}, {"a", "1,5", "x"}},
         2},
        {"quoted separator, quote and line break",
         "name,T\n\"a,b\",\"say \"\"hi\"\"\nnow\"\nc,d\n",
         {{"name", "T"}, {"a,b", "say \"hi\"\nnow"}, {"c", "d"}},
         4},
        {"a semicolon inside quotes does not choose",
         "name,\"x;y;z\"\na,1\n",
         {{"name", "x;y;z"}, {"a", "1"}},
         2},
        {"blank lines and no last line break", "name,IP\n\na,1", {{"name", "IP"}, {"a", "1"}}, 3},
        {"UTF-8 without a mark",
         "name;ROOM\na;B\xC3\xBCro\n",
         {{"name", "ROOM"}, {"a", "B\xC3\xBCro"}},
         2},
        {"Windows-1252, as plain CSV is saved on Windows",
         "name;ROOM\na;B\xFCro \x80\n",
         {{"name", "ROOM"}, {"a", "B\xC3\xBCro \xE2\x82\xAC"}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = fleet::read_csv(c.bytes);
        ASSERT_TRUE(table) << table.reason();
        std::vector<std::vector<std::string>> rows{table->header};
        for (const fleet::CsvRow& row : table->rows)
            rows.push_back(row.fields);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(table->rows.back().line, c.line_of_last);
    }
}

TEST(SitesCsvTest, RefusesWhatItCannotRead) {
    TextTable texts;
    texts.Build_Text_Table();
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "The sites file is empty"},
        {"only a mark", "\xEF\xBB\xBF", "The sites file is empty"},
        {"a short row", "name,IP,T\na,1,x\nb,2\n",
         "Line 3 of the sites file has 2 fields where the first line has 3"},
        {"a long row", "name,IP\na,1,x\n", "Line 2 of the sites file has 3 fields"},
        {"a quote inside a value", "name,IP\na,1\nb,2\"x\n", "Line 3 of the sites file: "},
        {"a quote never closed", "name,IP\na,\"1\nb,2\n", "Line 2 of the sites file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = fleet::read_csv(c.bytes);
        ASSERT_FALSE(table);
        EXPECT_THAT(message_text(texts, table.failure()), HasSubstr(c.message));
    }
}

TextTable built_texts() {
    TextTable texts;
    texts.Build_Text_Table();
    return texts;
}

TEST(FleetTest, NothingIsMadeUnlessEveryRowPasses) {
    test::TempDir tmpl, projects;
    write_template(tmpl);
    fs::create_directory(projects / "Taken");
    const TextTable texts = built_texts();
    const std::string header = "name,SITE,IP4,UNIT,CH,ROOM\n";
    struct Case {
        const char* what;
        std::string rows;
        int failed_line; // 0: every row passes
        const char* reason;
    };
    const Case cases[] = {
        {"an octet of 300", "a,s1,21,W,1,r\nb,s2,300,W,1,r\n", 3, ""},
        {"a name twice, other case", "Site,s1,21,W,1,r\nSITE,s2,22,W,1,r\n", 3, "line 2"},
        {"a project of that name", "taken,s1,21,W,1,r\n", 2, "exists"},
        {"a name no folder can have", "a/b,s1,21,W,1,r\n", 2, "this character"},
        {"a hidden name", ".a,s1,21,W,1,r\n", 2, "starts with a dot"},
        {"a character that cannot be seen", "a\u200B,s1,21,W,1,r\n", 2, "U+200B"},
        {"a name twice, its accent typed apart", "Caf\u00E9,s1,21,W,1,r\nCafe\u0301,s2,22,W,1,r\n",
         3, "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome =
            make_fleet(projects.path(), header + c.rows, tmpl.path(), texts, false);
        ASSERT_TRUE(outcome) << outcome.reason();
        EXPECT_FALSE(outcome->made);
        const auto failed =
            std::find_if(outcome->rows.begin(), outcome->rows.end(),
                         [](const FleetRow& r) { return !r.refusal.empty() || r.errors() > 0; });
        ASSERT_NE(failed, outcome->rows.end());
        EXPECT_EQ(failed->line, c.failed_line);
        EXPECT_THAT(failed->refusal, HasSubstr(c.reason));
        // Only the project that was there already: no row made, no hidden folder left.
        EXPECT_EQ(test::names_in_projects(projects.path()), std::vector<std::string>{"Taken"});
    }

    const auto refused = [&](const std::string& csv) {
        const auto outcome = make_fleet(projects.path(), csv, tmpl.path(), texts, false);
        return outcome ? -1 : outcome.failure().text;
    };
    EXPECT_EQ(refused("name,SITE,IP4,UNIT,CH\na,s,1,W,1\n"), 983);
    EXPECT_EQ(refused("name,SITE,IP4,UNIT,CH,ROOM,FLOOR\na,s,1,W,1,r,2\n"), 984);
    EXPECT_EQ(refused("name,SITE,IP4,UNIT,CH,ROOM,ROOM\na,s,1,W,1,r,r\n"), 985);

    const auto dry =
        make_fleet(projects.path(), header + "a,s1,21,W,1,r\n", tmpl.path(), texts, true);
    ASSERT_TRUE(dry) << dry.reason();
    EXPECT_FALSE(dry->made);
    EXPECT_EQ(dry->rows.at(0).errors(), 0);
    EXPECT_EQ(test::names_in_projects(projects.path()), std::vector<std::string>{"Taken"});
}

// One project from a template passes the same check as a row of a fleet, or nothing is made;
// the refusal names the placeholder behind the field that failed.
TEST(FleetTest, OneProjectIsMadeOnlyWhenItPassesTheCheck) {
    const TextTable texts = built_texts();
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const auto with = [](Pairs extra) {
        Pairs pairs;
        for (const auto& [name, value] : sample_values()) {
            const auto replaced = std::find_if(extra.begin(), extra.end(),
                                               [&](const auto& e) { return e.first == name; });
            if (replaced == extra.end()) {
                pairs.emplace_back(name, value);
            } else {
                pairs.push_back(*replaced);
                extra.erase(replaced);
            }
        }
        pairs.insert(pairs.end(), extra.begin(), extra.end());
        return pairs;
    };
    // Two placeholders in one field, and a value out of range that none of them feeds.
    const char* const pargen_of_two =
        "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL><MQTT_Client_ID>c</MQTT_Client_ID>"
        "<Ethernet_IP1>${NET}${HOST}</Ethernet_IP1><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>";
    const char* const pargen_own_fault =
        "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL><MQTT_Client_ID>${ID}</MQTT_Client_ID>"
        "<Ethernet_IP2>999</Ethernet_IP2><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>";
    struct Case {
        const char* what;
        const char* pargen; // nullptr: the template of write_template
        Pairs values;
        int text; // 0: made
        std::vector<std::string> blamed;
        const char* message;
    };
    const Case cases[] = {
        {"values that pass", nullptr, with({}), 0, {}, ""},
        {"an octet of 300",
         nullptr,
         with({{"IP4", "300"}}),
         990,
         {"IP4"},
         "The value of IP4 does not pass the checks: ParGen.xml, Ethernet_IP4: Error Ethernet!! "
         "IP Address 4 must be between 0 and 255"},
        {"an octet that is no number",
         nullptr,
         with({{"IP4", "abc"}}),
         990,
         {"IP4"},
         "The value of IP4 does not pass the checks: ParGen.xml, Ethernet_IP4: "},
        {"a rule's channel out of range",
         nullptr,
         with({{"CH", "99"}}),
         990,
         {"CH"},
         "The value of CH does not pass the checks: DALI2_Access.xml, row 1, "
         "DALI2_SetAccess_Rules.ChannelNumber: Set Access - Error Row 1!! Channel Number Must "
         "be Between 0 and 63"},
        {"a template left with an odd \"$\"",
         nullptr,
         with({{"UNIT", "$"}}),
         990,
         {"UNIT"},
         "The value of UNIT does not pass the checks: MQTT_Set_Topic.xml, row 1, "
         "MQTT_Publish.Template: "},
        {"two placeholders in the field",
         pargen_of_two,
         {{"NET", "1"}, {"HOST", "000"}},
         991,
         {"NET", "HOST"},
         "The values of NET, HOST do not pass the checks: ParGen.xml, Ethernet_IP1: Error "
         "Ethernet!! IP Address 1 must be between 0 and 255"},
        {"the template's own fault",
         pargen_own_fault,
         {{"ID", "x"}},
         996,
         {},
         "The project made from the template does not pass the checks: ParGen.xml, "
         "Ethernet_IP2: Error Ethernet!! IP Address 2 must be between 0 and 255"},
        {"a value missing",
         nullptr,
         Pairs{{"SITE", "s"}, {"IP4", "1"}},
         983,
         {"UNIT"},
         "The template's placeholder UNIT has no value"},
        {"a value given twice",
         nullptr,
         with({{"ROOM", "a"}, {"ROOM", "b"}}),
         985,
         {"ROOM"},
         "A value for ROOM is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmpl, projects;
        if (c.pargen) {
            tmpl.write("ParGen.xml", c.pargen);
        } else {
            write_template(tmpl);
        }
        TemplateCheck check;
        const Result<fs::path> made = create_project_from_template(
            projects.path(), "Site", tmpl.path(), c.values, texts, &check);
        EXPECT_EQ(check.blamed, c.blamed);
        if (c.text == 0) {
            ASSERT_TRUE(made) << made.reason();
            EXPECT_EQ(test::names_in_projects(projects.path()), std::vector<std::string>{"Site"});
            EXPECT_FALSE(check.findings.empty()) << "the check's warnings are handed back";
            continue;
        }
        ASSERT_FALSE(made);
        EXPECT_EQ(made.failure().text, c.text);
        EXPECT_THAT(message_text(texts, made.failure()), HasSubstr(c.message));
        // Nothing in place, no hidden folder left behind.
        EXPECT_TRUE(test::names_in_projects(projects.path()).empty());
        // A refusal of the check comes with everything the check found; one before it, with
        // nothing.
        EXPECT_EQ(check.findings.empty(), c.text < 990);
    }
}

// A project made from a template is named under the rules of every new project.
TEST(FleetTest, ANewProjectsNameSaysWhichRuleItBreaks) {
    const TextTable texts = built_texts();
    test::TempDir tmpl, projects;
    write_template(tmpl);
    const fleet::Values values = sample_values();
    const std::vector<std::pair<std::string, std::string>> pairs(values.begin(), values.end());
    const std::pair<std::string, int> cases[] = {{".Site", 5071}, {"Si\u200Bte", 5072}};
    for (const auto& [name, rule] : cases) {
        const Result<fs::path> made =
            create_project_from_template(projects.path(), name, tmpl.path(), pairs, texts);
        ASSERT_FALSE(made) << name;
        EXPECT_EQ(made.failure().text, 105) << name;
        EXPECT_EQ(made.failure().detail, rule) << name;
    }
    EXPECT_TRUE(test::names_in_projects(projects.path()).empty());
}

BankImages compiled(const fs::path& dir) {
    CompileResult r = compile_project(ProjectFiles::in(dir));
    EXPECT_TRUE(r) << dir << ": " << r.reason();
    return r ? *r : BankImages{};
}

// Fifty converters from one template: each compiles, and its banks differ from the template
// filled with sample values exactly in the fields its values land in.
TEST(FleetTest, FiftyProjectsDifferFromTheSampleOnlyWhereTheirValuesDo) {
    test::TempDir tmpl, projects, sample;
    write_template(tmpl);
    const TextTable texts = built_texts();

    const auto filled = fleet::fill_template(tmpl.path(), sample_values());
    ASSERT_TRUE(filled) << filled.reason();
    for (const fleet::FileText& f : *filled)
        sample.write(f.name, f.text);
    const BankImages reference = compiled(sample.path());

    std::string csv = "\xEF\xBB\xBFname;SITE;IP4;UNIT;CH;ROOM\r\n";
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        csv += "Site " + n + ";s" + n + ";" + std::to_string(100 + i) + ";\" W\";" +
               std::to_string(i % 2 == 0 ? 1 : 2) + ";\"room " + n + "\"\r\n";
    }
    const auto outcome = make_fleet(projects.path(), csv, tmpl.path(), texts, false);
    ASSERT_TRUE(outcome) << outcome.reason();
    ASSERT_TRUE(outcome->made);
    ASSERT_EQ(outcome->rows.size(), 50u);

    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        const auto diff = diff_images(reference, compiled(projects / ("Site " + n)), false);
        ASSERT_TRUE(diff) << diff.reason();
        std::map<std::string, std::string> changed; // path -> value in the made project
        for (const FieldDifference& d : diff->differences) {
            std::string after = "(none)";
            if (d.after && d.after->kind() == InspectNode::Kind::text) after = d.after->as_text();
            if (d.after && d.after->kind() == InspectNode::Kind::integer)
                after = std::to_string(d.after->as_integer());
            changed[d.path] = after;
        }
        // The checksums follow bank 1, the image's size the texts' lengths, the packed input
        // the channel.
        for (const char* derived : {"bank1 Checksum.computed", "bank1 Checksum.stored",
                                    "bank2 size", "bank3 rules[0].Packed_Input"})
            changed.erase(derived);
        std::map<std::string, std::string> expected = {
            {"bank1 Device_IP", "192.168.1." + std::to_string(100 + i)},
            {"bank2 Connect_Data.ClientID", "conv-s" + n},
            {"bank2 publish_topics[0].Publish_Topic", "s" + n + "/lamp"},
        };
        if (i % 2 == 1) expected["bank3 rules[0].ChannelNumber"] = "2";
        EXPECT_EQ(changed, expected);
    }
}

} // namespace
} // namespace corvane::core
