// corvane-cli fleet as a user stops it: Ctrl+C or a polite kill while it runs ends it with the
// shell's exit code for the signal and nothing made; a signal that was ignored when it started
// stays ignored. A dry run writes nothing, not even the projects folder.

#include "cli_run.h"
#include "test_project.h"

#include "core/common/folder_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using corvane::test::CliRun;
using corvane::test::names_in;
using corvane::test::quoted;
using corvane::test::read_text;
using corvane::test::run_cli;
using corvane::test::TempDir;
using testing::HasSubstr;

namespace {

class CliFleet : public ::testing::Test {
protected:
    void SetUp() override {
        corvane::test::write_text(projects / "Template" / "ParGen.xml",
                                  "<Par_Gen><MQTT_Client_ID>c-${ID}</MQTT_Client_ID>"
                                  "<NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>");
        corvane::test::write_text(sites, "name,ID\nA,a\nB,b\n");
    }
    std::string arguments(const fs::path& in) const {
        return "fleet " + quoted(sites) + " --from Template --projects " + quoted(in);
    }

    TempDir dir;
    fs::path projects = dir / "PROJECTS";
    fs::path sites = dir / "sites.csv";
};

TEST_F(CliFleet, ADryRunCreatesNothing) {
    fs::path empty = dir / "NEW";
    const CliRun run = run_cli("fleet --dry-run " + quoted(sites) + " --from " +
                               quoted(projects / "Template") + " --projects " + quoted(empty));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("would be made"));
    EXPECT_FALSE(fs::exists(empty));
}

#ifndef _WIN32
// corvane-cli started in the background with a signal's disposition as given, its output in
// files.
class Started {
public:
    Started(const std::string& arguments, const fs::path& dir, bool ignore_interrupt)
        : err_(dir / "err.txt") {
        const std::string line = "exec " + quoted(fs::path(CORVANE_CLI_PATH)) + " " + arguments +
                                 " >" + quoted(dir / "out.txt") + " 2>" + quoted(err_);
        pid_ = ::fork();
        if (pid_ == 0) {
            // As a shell starts a program: the signals as the test says, whatever ours are.
            std::signal(SIGINT, ignore_interrupt ? SIG_IGN : SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Waits until the program says it waits for the projects folder.
    bool waiting() const {
        for (int i = 0; i < 3000; ++i) {
            std::error_code ec;
            if (fs::exists(err_, ec) && read_text(err_).find("waiting:") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void signal(int signal_number) const { ::kill(pid_, signal_number); }
    // The exit code, -1 when a signal ended it.
    int exit_code() const {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const { return read_text(err_); }

private:
    fs::path err_;
    pid_t pid_ = -1;
};

TEST_F(CliFleet, CtrlCOrTerminateEndsItWithNothingMade) {
    const struct {
        int signal_number;
        int code;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    // Another run holds the projects folder, so the fleet is surely under way when stopped.
    const auto other_run = corvane::core::ProjectsLock::for_making(projects);
    ASSERT_TRUE(other_run);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TempDir out;
        const Started fleet(arguments(projects), out.path(), false);
        ASSERT_TRUE(fleet.waiting()) << fleet.err();
        fleet.signal(c.signal_number);
        EXPECT_EQ(fleet.exit_code(), c.code);
        EXPECT_THAT(fleet.err(), HasSubstr("interrupted: nothing was made"));
        EXPECT_EQ(names_in(projects),
                  (std::vector<std::string>{corvane::core::projects_lock_file_name, "Template"}));
    }
}

TEST_F(CliFleet, AnInterruptIgnoredAtStartStaysIgnored) {
    TempDir out;
    std::optional<corvane::core::Result<corvane::core::ProjectsLock>> other_run(
        corvane::core::ProjectsLock::for_making(projects));
    ASSERT_TRUE(*other_run);
    const Started fleet(arguments(projects), out.path(), true);
    ASSERT_TRUE(fleet.waiting()) << fleet.err();
    // Ignored, it is dropped as it is sent; the run goes on once the other one ends.
    fleet.signal(SIGINT);
    other_run.reset();
    EXPECT_EQ(fleet.exit_code(), 0) << fleet.err();
    EXPECT_EQ(names_in(projects), (std::vector<std::string>{corvane::core::projects_lock_file_name,
                                                            "A", "B", "Template"}));
}
#endif

} // namespace
