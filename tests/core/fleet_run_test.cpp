// How a fleet runs: a dry run writes nothing at all, an interrupted run leaves nothing, and a
// run again after one that was stopped finishes the job.

#include "core/common/file_io.h"
#include "core/common/folder_lock.h"
#include "core/shell/project_template.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class FleetRun : public ::testing::Test {
protected:
    void SetUp() override {
        texts.Build_Text_Table();
        tmpl.write("ParGen.xml", "<Par_Gen><MQTT_Client_ID>c-${ID}</MQTT_Client_ID>"
                                 "<Ethernet_IP4>${IP4}</Ethernet_IP4>"
                                 "<NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>");
        tmpl.write("DALI_Access.xml", "<DALI_Access/>");
        fs::create_directories(projects / "Taken");
    }
    static std::string sites(int rows) {
        std::string csv = "name,ID,IP4\n";
        for (int i = 0; i < rows; ++i)
            csv += "Site " + std::to_string(i) + ",s" + std::to_string(i) + "," +
                   std::to_string(10 + i) + "\n";
        return csv;
    }
    Result<FleetOutcome> run(const std::string& csv, bool dry_run = false,
                             const FleetControl& control = {}) {
        return make_fleet(projects, csv, tmpl.path(), texts, dry_run, control);
    }

    TextTable texts;
    test::TempDir tmpl, dir;
    fs::path projects = dir / "PROJECTS";
};

TEST_F(FleetRun, ADryRunWritesNothingAtAll) {
    int writes = 0;
    set_write_fault_hook([&](WriteStep, const fs::path&) {
        ++writes;
        return false;
    });
    const Result<FleetOutcome> dry = run(sites(20), true);
    set_write_fault_hook({});
    ASSERT_TRUE(dry) << dry.reason();
    EXPECT_FALSE(dry->made);
    ASSERT_EQ(dry->rows.size(), 20u);
    for (const FleetRow& row : dry->rows) {
        EXPECT_TRUE(row.refusal.empty()) << row.name << ": " << row.refusal;
        EXPECT_EQ(row.errors(), 0) << row.name;
    }
    // Each row is checked all the same: a value the windows refuse fails its row.
    const Result<FleetOutcome> refused = run(sites(2) + "Bad,b,300\n", true);
    ASSERT_TRUE(refused);
    EXPECT_GT(refused->rows.back().errors(), 0);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(test::names_in(projects), std::vector<std::string>{"Taken"}) << "not even the lock";
}

TEST_F(FleetRun, AnInterruptedRunLeavesNothing) {
    // Stopped before a row, and before the projects go into place.
    for (const int stop_at : {1, 4, 6}) {
        SCOPED_TRACE(stop_at);
        int asked = 0;
        FleetControl control;
        control.interrupted = [&] { return ++asked == stop_at; };
        const Result<FleetOutcome> outcome = run(sites(5), false, control);
        ASSERT_TRUE(outcome) << outcome.reason();
        EXPECT_TRUE(outcome->interrupted);
        EXPECT_FALSE(outcome->made);
        EXPECT_EQ(test::names_in(projects),
                  (std::vector<std::string>{projects_lock_file_name, "Taken"}));
    }
}

TEST_F(FleetRun, AProjectThereAsTheRowMakesItCountsAsMadeAndNoOtherDoes) {
    ASSERT_TRUE(run(sites(2))->made);
    // The same run again: both there, exactly as they are made.
    const Result<FleetOutcome> again = run(sites(3));
    ASSERT_TRUE(again) << again.reason();
    EXPECT_TRUE(again->made);
    ASSERT_EQ(again->rows.size(), 3u);
    EXPECT_TRUE(again->rows[0].in_place && again->rows[1].in_place);
    EXPECT_FALSE(again->rows[2].in_place);
    EXPECT_EQ(test::names_in_projects(projects),
              (std::vector<std::string>{"Site 0", "Site 1", "Site 2", "Taken"}));

    // A project of the name that differs in any way is not the row's to take.
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const fs::path site = projects / "Site 0";
    const Case cases[] = {
        {"another value", [&] { test::write_text(site / "ParGen.xml", "<Par_Gen/>"); }},
        {"a file more", [&] { test::write_text(site / "MQTT_Set_Topic.xml", "<x/>"); }},
        {"a file less", [&] { fs::remove(site / "DALI_Access.xml"); }},
        {"compiled since", [&] { test::write_text(site / "bin" / "bank1.bin", "b"); }},
        // Through another name: a rename that changes only the letter case may do nothing on
        // a file system that ignores it (Wine's).
        {"the name in other letter case",
         [&] {
             fs::rename(site, projects / "moved");
             fs::rename(projects / "moved", projects / "SITE 0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(projects);
        fs::create_directories(projects);
        ASSERT_TRUE(run(sites(1))->made);
        c.change();
        const std::vector<std::string> before = test::names_in_projects(projects);
        const Result<FleetOutcome> outcome = run(sites(2));
        ASSERT_TRUE(outcome) << outcome.reason();
        EXPECT_FALSE(outcome->made);
        EXPECT_FALSE(outcome->rows[0].in_place);
        EXPECT_THAT(outcome->rows[0].refusal, HasSubstr("already exists"));
        EXPECT_EQ(test::names_in_projects(projects), before);
    }
}

} // namespace
} // namespace corvane::core
