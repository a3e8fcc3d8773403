// corvane-cli check and diff: what an installer runs before going on site.

#include "cli_run.h"
#include "core/image/compiler.h"
#include "core/update/flash_history.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace corvane::test;
using testing::HasSubstr;

namespace {

// Settings that check accepts without a finding, used as the base of several tests. The password
// has a recognisable beginning, so the diff test can search the output for it.
const char* const sound_settings =
    "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL><MQTT_Client_ID>c</MQTT_Client_ID>"
    "<MQTT_Password>pw-one</MQTT_Password><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>";

TEST(CliCheck, ExitCodesFollowErrorsWarningsAndStrict) {
    TempDir clean, warned, broken, narrowed, rooted;
    clean.write("ParGen.xml", sound_settings);
    warned.write("ParGen.xml", "<Par_Gen><MQTT_WillFlag>1</MQTT_WillFlag>"
                               "<NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>");
    broken.write("ParGen.xml", "<Par_Gen><NTP_Poll_Time>x</NTP_Poll_Time></Par_Gen>");
    narrowed.write("ParGen.xml", sound_settings);
    narrowed.write("DALI2_Access.xml",
                   "<DALI2_Access><DALI2_Functions_Rules><row Function=\"Set Out\" "
                   "Condition=\"No Condition\" Value=\"1\" Val=\"300\"/>"
                   "</DALI2_Functions_Rules><DALI2_SetAccess_Rules/></DALI2_Access>");
    rooted.write("ParGen.xml", sound_settings);
    rooted.write("DALI2_Access.xml",
                 "<DALI2><DALI2_Functions_Rules/><DALI2_SetAccess_Rules/></DALI2>");
    struct Case {
        std::string args;
        int code;
        const char* out;
    };
    const Case cases[] = {
        {"check " + quoted(clean.path()), 0, "No errors, no warnings."},
        {"check " + quoted(warned.path()), 0, "0 errors, 1 warning"},
        {"check --strict " + quoted(warned.path()), 1, "MQTT_Will_Topic_Name"},
        {"check " + quoted(broken.path()), 1, "ParGen.xml\n  error: NTP_Poll_Time: "},
        {"check " + quoted(narrowed.path()), 1,
         "  error: row 1, DALI2_Functions_Rules.Val: Brightness 300 is stored as 44"},
        {"check " + quoted(rooted.path()), 1,
         "DALI2_Access.xml\n  error: DALI2: DALI2_Access.xml: the root element is \"DALI2\", not "
         "DALI2_Access [root-name-wrong]"},
        {"check " + quoted(clean / "missing"), 1, ""},
        {"check", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.out));
    }
}

// Row 1 names function 1 as the next one, so it calls itself and the chain reads "1 -> 1". Rows
// are counted from 1. The finding is a warning, so the exit code stays 0.
TEST(CliCheck, JsonListsEachFindingWithItsPlace) {
    TempDir project;
    project.write("ParGen.xml", sound_settings);
    project.write("DALI2_Access.xml",
                  "<DALI2_Access><DALI2_Functions_Rules><row Next_Function=\"1\"/>"
                  "</DALI2_Functions_Rules><DALI2_SetAccess_Rules/></DALI2_Access>");
    const CliRun run = run_cli("check --json " + quoted(project.path()));
    EXPECT_EQ(run.code, 0) << run.err;
    const auto out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["errors"], 0);
    EXPECT_EQ(out["warnings"], 1);
    // ASSERT stops the test here when the count is wrong, before element 0 is read.
    ASSERT_EQ(out["findings"].size(), 1u);
    const auto& f = out["findings"][0];
    EXPECT_EQ(f["severity"], "warning");
    EXPECT_EQ(f["file"], "DALI2_Access.xml");
    EXPECT_EQ(f["row"], 1);
    EXPECT_EQ(f["field"], "DALI2_Functions_Rules.Next_Function");
    EXPECT_EQ(f["code"], "function-chain-loop");
    EXPECT_THAT(f["message"].get<std::string>(), HasSubstr("1 -> 1"));
}

// The exit codes follow the custom of diff: 0 for no difference, 1 for differences, 2 when the
// comparison could not be made.
TEST(CliDiff, ComparesProjectsAndTheLastFlashedBuild) {
    TempDir a, b;
    a.write("ParGen.xml", sound_settings);
    // Differs from the first project in two values, the password and the last number of the IP
    // address. The first project does not set the address, so its side shows the default ending in
    // 10.
    b.write("ParGen.xml",
            "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL><MQTT_Client_ID>c</MQTT_Client_ID>"
            "<MQTT_Password>pw-two</MQTT_Password><NTP_Poll_Time>0</NTP_Poll_Time>"
            "<Ethernet_IP4>11</Ethernet_IP4></Par_Gen>");

    const CliRun same = run_cli("diff " + quoted(a.path()) + " " + quoted(a.path()));
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_THAT(same.out, HasSubstr("identical"));

    const CliRun differ = run_cli("diff " + quoted(a.path()) + " " + quoted(b.path()));
    EXPECT_EQ(differ.code, 1) << differ.err;
    EXPECT_THAT(differ.out, HasSubstr("bank1 Device_IP: \"192.168.0.10\" \u2192 \"192.168.0.11\""));
    // The change is reported although both sides are masked alike, so the installer learns that
    // the password differs without seeing it. "pw-" begins both passwords, so one search covers
    // both.
    EXPECT_THAT(differ.out, HasSubstr("Password: \"********\" \u2192 \"********\""));
    EXPECT_THAT(differ.out, testing::Not(HasSubstr("pw-")));
    EXPECT_THAT(run_cli("diff --show-secrets " + quoted(a.path()) + " " + quoted(b.path())).out,
                HasSubstr("Password: \"pw-one\" \u2192 \"pw-two\""));

    // Parsing throws if anything but JSON is on standard output, which fails the test.
    const auto json = nlohmann::json::parse(
        run_cli("diff --json " + quoted(a.path()) + " " + quoted(b.path())).out);
    EXPECT_EQ(json["identical"], false);
    EXPECT_EQ(json["differences"][0]["path"], "bank1 Device_IP");

    // --last: no history yet, then the build that was handed over against the project now.
    EXPECT_EQ(run_cli("diff --last " + quoted(b.path())).code, 2);
    // Builds a history by hand: the bank files are compiled from project a but written into b, and
    // then recorded as flashed. Comparing b with its last flash must therefore show the same
    // change of address as comparing a with b. The files must be in place before record_flash is
    // called.
    write_text(b / "job.xml", "<Ethernet_Update/>");
    ASSERT_TRUE(corvane::core::write_bank_files(
        b.path(),
        corvane::core::compile_project(corvane::core::ProjectFiles::in(a.path())).value()));
    ASSERT_TRUE(corvane::core::record_flash(
        {b.path(), b / "job.xml", 0, "ended", std::chrono::system_clock::now()}));
    const CliRun last = run_cli("diff --last " + quoted(b.path()));
    EXPECT_EQ(last.code, 1) << last.err;
    EXPECT_THAT(last.out, HasSubstr("--- bank files in"));
    EXPECT_THAT(last.out, HasSubstr("bank1 Device_IP: \"192.168.0.10\" \u2192 \"192.168.0.11\""));
    // A copy that lost a bank file is damaged, not an empty project to compare with.
    fs::remove(*corvane::core::last_flash(b.path()) / "bin" / "bank1.bin");
    // Code 2 and not 1: a script must be able to tell a history that cannot be read from a project
    // that has changed.
    const CliRun damaged = run_cli("diff --last " + quoted(b.path()));
    EXPECT_EQ(damaged.code, 2);
    EXPECT_THAT(damaged.err, HasSubstr("is damaged: bank1.bin is missing"));
    EXPECT_EQ(damaged.out, "");

    // Without --last a second project is required, and both folders must exist.
    EXPECT_EQ(run_cli("diff " + quoted(a.path())).code, 2);
    EXPECT_EQ(run_cli("diff " + quoted(a / "nowhere") + " " + quoted(a.path())).code, 2);
}

} // namespace

namespace {

// A template with two placeholders, made into projects on the command line.
void write_cli_template(const TempDir& dir) {
    dir.write("ParGen.xml", "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL>"
                            "<MQTT_Client_ID>conv-${SITE}</MQTT_Client_ID>"
                            "<Ethernet_IP4>${IP4}</Ethernet_IP4><NTP_Poll_Time>0</NTP_Poll_Time>"
                            "</Par_Gen>");
}

TEST(CliTemplate, CheckNewAndFleet) {
    TempDir tmpl, projects, sites;
    write_cli_template(tmpl);
    const std::string from =
        " --from " + quoted(tmpl.path()) + " --projects " + quoted(projects.path());
    sites.write("ok.csv", "name;SITE;IP4\r\nA;a;11\r\nB;b;12\r\n");
    sites.write("bad.csv", "name,SITE,IP4\nC,c,13\nD,d,300\n");
    struct Case {
        std::string args;
        int code;
        const char* out;
        const char* err = "";
    };
    const Case cases[] = {
        {"check " + quoted(tmpl.path()), 0,
         "  info: Ethernet_IP4: the placeholder ${IP4} is filled in"},
        {"new One --set SITE=one" + from, 1, ""},
        {"new One --set SITE=one --set IP4=1 --set IP4=2" + from, 1, ""},
        {"new One --set SITE=one --set IP4=7 --set X=1" + from, 1, ""},
        // A value the windows refuse: the findings, and nothing made, as for a row of a fleet.
        {"new Bad --set SITE=bad --set IP4=300" + from, 1,
         "  error: Ethernet_IP4: Error Ethernet!! IP Address 4 must be between 0 and 255",
         "error: The value of IP4 does not pass the checks: ParGen.xml, Ethernet_IP4: "},
        {"new Bad --set SITE=bad --set IP4=abc" + from, 1, "Nothing was made",
         "The value of IP4 does not pass the checks"},
        {"new One --set SITE=one --set IP4=7" + from, 0, "No errors"},
        {"fleet " + quoted(sites / "bad.csv") + from, 1, "D     failed"},
        {"fleet --dry-run " + quoted(sites / "ok.csv") + from, 0, "A     would be made"},
        {"fleet " + quoted(sites / "ok.csv") + from, 0, "B     made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.out));
        EXPECT_THAT(run.err, HasSubstr(c.err));
    }
    EXPECT_EQ(names_in(projects.path()),
              (std::vector<std::string>{".projects.lock", "A", "B", "One"}));
    EXPECT_THAT(read_text(projects / "One" / "ParGen.xml"),
                HasSubstr("<Ethernet_IP4>7</Ethernet_IP4>"));
}

} // namespace
