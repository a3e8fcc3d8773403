#include "core/common/path_util.h"
#include "core/image/compiler.h"
#include "core/shell/shell.h"
#include "core/update/boot_model.h"
#include "core/update/flash_history.h"
#include "core/update/send_ping.h"
#include "core/update/update_job.h"

#include "fake_echo_client.h"
#include "scripted_prompter.h"
#include "test_project.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using test::FakeEchoClient;
using test::ManualClock;

TEST(SendPing, AnswersTimeoutsAndErrors) {
    // Twelve lost echoes take 12 * 410 = 4920 ms, still under 5000, so the check goes on and the
    // two answers that follow arrive just in time.
    const std::vector<bool> twelve_lost(12, false);
    std::vector<bool> two_late_answers = twelve_lost;
    two_late_answers.insert(two_late_answers.end(), {true, true});
    struct Case {
        const char* name;
        // Answers to the first requests in order; requests beyond the list follow answer_rest.
        std::vector<bool> answers;
        bool answer_rest;
        std::int64_t delay_ms;
        EchoError host_error;
        // Index of the request whose sending fails, counted from 0; -1 lets each one out.
        int fail_send_at;
        bool expected;
        // 1 stands after an answer that was not followed by a timeout, 2 after a check that ran
        // out of time, and 0 when no request went out.
        int ping_res;
        // A request that could not be sent is not counted: the row that fails at index 1 expects
        // 1. Success takes two answers, so the quickest good check has 2.
        std::size_t requests;
        // With answers after 390 ms two requests take 780. A delay of 420 misses the 410 ms wait
        // each time, so 13 requests end at 13 * 410 = 5330.
        std::int64_t elapsed_ms;
    };
    // Each unanswered request waits 410 ms (40 pauses pass 400 ms, one more ends the wait); the
    // check stops after the first request that ends past 5000 ms.
    const Case cases[] = {
        {"answers every echo", {}, true, 0, EchoError::none, -1, true, 1, 2, 0},
        {"answers within the 400 ms wait", {}, true, 390, EchoError::none, -1, true, 1, 2, 780},
        {"answers only after the wait", {}, true, 420, EchoError::none, -1, false, 2, 13, 5330},
        {"answers only the first echo", {true}, false, 0, EchoError::none, -1, false, 2, 14, 5330},
        {"never answers", {}, false, 0, EchoError::none, -1, false, 2, 13, 5330},
        {"two answers after many losses", two_late_answers, false, 0, EchoError::none, -1, true, 1,
         14, 4920},
        {"cannot be resolved", {}, true, 0, EchoError::unresolved, -1, false, 0, 0, 0},
        // ping_res keeps the first answer when the second request cannot be sent.
        {"send fails after an answer", {true}, true, 0, EchoError::none, 1, false, 1, 1, 0},
        {"no way to ping", {}, true, 0, EchoError::unavailable, -1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        FakeEchoClient echo(clock);
        echo.answers = c.answers;
        echo.answer_rest = c.answer_rest;
        echo.reply_delay_ms = c.delay_ms;
        echo.host_error = c.host_error;
        echo.fail_send_at = c.fail_send_at;
        PingCheck check;
        check.ping_res = 7; // whatever an earlier check left
        // The rows that send nothing expect ping_res 0, so Send_Ping has to clear the old value
        // itself.
        EXPECT_EQ(check.Send_Ping(echo, clock, "192.168.2.205"), c.expected);
        EXPECT_EQ(check.ping_res, c.ping_res);
        // A device that stays silent is no error: the result is false while error remains none.
        EXPECT_EQ(check.error, c.fail_send_at >= 0 ? EchoError::send_failed : c.host_error);
        EXPECT_EQ(echo.hosts, std::vector<std::string>{"192.168.2.205"});
        EXPECT_EQ(echo.requests, std::vector<std::string>(c.requests, "192.168.2.205"));
        EXPECT_EQ(clock.now, c.elapsed_ms);
        // Every wait is made of 10 ms pauses, in which the windows go on.
        EXPECT_EQ(clock.now, clock.pauses * ping_pause_ms);
        // The client is stopped exactly once on each way out, also when the host was refused
        // before any request.
        EXPECT_EQ(echo.stops, 1);
    }
}

TEST(UpdateDialog, BoxesFromTheRememberedAddress) {
    // Spaces around and inside the boxes are dropped before the address is split.
    EXPECT_EQ(boxes_from_address(" 192 . 168.1. 10 "), (AddressBoxes{"192", "168", "1", "10"}));
    EXPECT_EQ(boxes_from_address("0.0.0.255"), (AddressBoxes{"0", "0", "0", "255"}));
    for (const char* refused :
         {"", "10.0.0", "1.2.3.4.5", "1..2.3", "256.1.1.1", "a.b.c.d", "1.2.3."})
        EXPECT_EQ(boxes_from_address(refused), std::nullopt) << refused;
    // A box that is not a plain number from 0 to 255 is passed on as typed, blanks included.
    EXPECT_EQ(device_address({"192", " 168", "1", "x"}), "192. 168.1.x");
    // Each box is read as a number: leading zeros do not make another address.
    EXPECT_EQ(device_address({"127", "000", "00", "001"}), "127.0.0.1");
    // 010 and 0255 are in range and lose their zeros. 0256 is too large and +1 has a sign, so both
    // stay as they are.
    EXPECT_EQ(device_address({"010", "0255", "0256", "+1"}), "10.255.0256.+1");
}

// Starts nothing: notes what it was asked to start and gives a program that runs as `run` says
// (one that is still running never ends). The update's wait calls it from its own thread.
class ScriptedStarter : public ProgramStarter {
public:
    ProgramRun run{StartOutcome::ended, 0, {}};
    std::vector<fs::path> started;
    std::vector<std::vector<std::string>> arguments;
    std::vector<bool> hidden;

    std::unique_ptr<RunningProgram>
    start(const fs::path& program, const std::vector<std::string>& args, bool hide) override {
        started.push_back(program);
        arguments.push_back(args);
        hidden.push_back(hide);
        if (run.outcome == StartOutcome::not_started) return nullptr;
        return std::make_unique<Program>(run);
    }

private:
    class Program : public RunningProgram {
    public:
        explicit Program(ProgramRun run) : run_(std::move(run)) {}
        bool has_ended() override { return run_.outcome == StartOutcome::ended; }
        std::optional<int> exit_code() const override { return run_.exit_code; }
        std::string output() const override { return run_.output; }

    private:
        ProgramRun run_;
    };
};

// The model as the main window uses it: its folders and remembered choices come from the shell,
// and the choices it hands back are kept by the shell.
class BootModelTest : public ::testing::Test {
protected:
    test::TempDir app;
    Shell shell;
    AppState& state = shell.state();
    ManualClock clock;
    FakeEchoClient echo{clock};
    test::ScriptedPrompter prompter;
    ScriptedStarter starter;
    // Whether a job file was there when the choices were handed back.
    std::vector<bool> job_when_remembered;
    BootModel model{
        state.Text_Table,
        &echo,
        clock,
        prompter,
        [this](const fs::path& program, const std::vector<std::string>& args, bool hidden) {
            return std::make_unique<ProgramWait>(starter, clock, program, args, hidden);
        },
        [this](const RememberedUpdate& chosen) {
            job_when_remembered.push_back(fs::exists(state.Path_Data / update_job_file_name));
            shell.remember_update(chosen);
        }};

    void SetUp() override {
        state.Text_Table.Build_Text_Table();
        set_folders(state, app.path());
        state.Path_Project = state.Path_Projects / "P";
        state.Last_IP_Address = "192.168.2.205";
        // The firmware, and the banks the update step wrote before it opened the dialog.
        test::write_text(state.Path_Master / firmware_file_name, "firmware");
        for (const char* bank : {"bank1.bin", "bank2.bin", "bank3.bin"})
            test::write_text(state.Path_Project / "bin" / bank, "bank");
    }
    // What the dialog does: the check, the job and the updater's start, then once the run is
    // over the outcome.
    std::optional<UpdateOutcome> press_update(const UpdateChoice& choice) {
        const UpdateInputs inputs = shell.update_inputs();
        std::optional<UpdaterRun> run =
            model.after_ping(model.Send_Ping(device_address(choice.boxes)), choice, inputs.paths);
        if (!run) return std::nullopt;
        EXPECT_TRUE(run->wait);
        return model.after_run(run->paths, run->wait->result());
    }
};

TEST_F(BootModelTest, ReachedDeviceGetsTheJobAndTheUpdater) {
    press_update({{"127", "0", "0", "1"}, 2, false});
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(shell.update_inputs().remembered, (RememberedUpdate{"127.0.0.1", 2, false}));
    EXPECT_EQ(job_when_remembered, std::vector<bool>{false}) << "kept before the job is written";
    const std::string job = test::read_text(app / "Ethernet_Update.xml");
    EXPECT_NE(job.find("<IP_Address_Dev>127.0.0.1</IP_Address_Dev>"), std::string::npos);
    EXPECT_EQ(starter.started, std::vector<fs::path>{app / updater_file_name});
    EXPECT_EQ(starter.arguments, std::vector<std::vector<std::string>>{{}});
    EXPECT_EQ(starter.hidden, std::vector<bool>{false}) << "the updater's window is shown";
}

TEST_F(BootModelTest, InstalledCopyWritesTheJobIntoTheDataFolderAndNamesIt) {
    // The updater's folder is read-only there: the job goes to the user's data folder.
    set_folders(state,
                AppFolders{app / "bin", app / "data", {}, app / "libexec" / updater_file_name});
    test::write_text(state.Path_Master / firmware_file_name, "firmware");
    press_update({{"127", "0", "0", "1"}, 1, true});
    EXPECT_TRUE(prompter.shown.empty());
    const fs::path job = app / "data" / "Ethernet_Update.xml";
    EXPECT_NE(test::read_text(job).find("<Ope_FileName>" + (app / "data" / "MASTER").string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(app / "bin" / "Ethernet_Update.xml"));
    EXPECT_EQ(starter.started, std::vector<fs::path>{app / "libexec" / updater_file_name});
    EXPECT_EQ(starter.arguments, std::vector<std::vector<std::string>>{{job.string()}});
}

TEST_F(BootModelTest, EachHandOverLeavesOneCopyInTheHistory) {
    starter.run.output = "Job accepted: 4 operations.\n";
    const std::optional<UpdateOutcome> done = press_update({{"127", "0", "0", "1"}, 0, true});
    ASSERT_EQ(flash_history(state.Path_Project).size(), 1u);
    const fs::path copy = *last_flash(state.Path_Project);
    EXPECT_EQ(test::read_text(copy / "Ethernet_Update.xml"),
              test::read_text(app / "Ethernet_Update.xml"));
    EXPECT_EQ(test::read_text(copy / flash_result_file_name), "outcome: ended\nexit code: 0\n");
    // The outcome the dialog shows: the run as the launcher saw it, and where the copy is.
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->run.exit_code, 0);
    EXPECT_EQ(done->run.output, starter.run.output);
    EXPECT_EQ(done->updater, app / updater_file_name);
    EXPECT_EQ(done->history_copy, copy);

    // An updater that cannot start was handed nothing, and the outcome says so.
    starter.run = {StartOutcome::not_started, std::nullopt, {}};
    const std::optional<UpdateOutcome> not_started =
        press_update({{"127", "0", "0", "1"}, 0, true});
    EXPECT_EQ(flash_history(state.Path_Project).size(), 1u);
    ASSERT_TRUE(not_started.has_value());
    EXPECT_EQ(not_started->history_copy, std::nullopt);
    EXPECT_EQ(not_started->no_copy, Failure{5058});

    starter.run = {StartOutcome::still_running, std::nullopt, {}};
    press_update({{"127", "0", "0", "1"}, 0, true});
    ASSERT_EQ(flash_history(state.Path_Project).size(), 2u);
    EXPECT_EQ(test::read_text(*last_flash(state.Path_Project) / flash_result_file_name),
              "outcome: still running\nexit code: none\n");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(BootModelTest, ACopyThatFailsIsNamedInTheOutcome) {
    // The history folder cannot be made: a file stands where it would go.
    test::write_text(state.Path_Project / history_folder_name, "in the way");
    const std::optional<UpdateOutcome> outcome = press_update({{"127", "0", "0", "1"}, 2, true});
    // The updater ran, so there is an outcome although the copy failed.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->history_copy, std::nullopt);
    EXPECT_NE(outcome->no_copy.reason.find(utf8_from_path(state.Path_Project / "history")),
              std::string::npos)
        << outcome->no_copy.reason;
    // The outcome tells it beside the updater's result; no message box stands in its way.
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(BootModelTest, MissingFileIsNamedAndStartsNoUpdater) {
    struct Case {
        int option;
        fs::path removed;
        bool refused;
    };
    const Case cases[] = {
        {firmware_and_configuration, state.Path_Master / firmware_file_name, true},
        {firmware_only, state.Path_Master / firmware_file_name, true},
        {configuration_only, state.Path_Project / "bin" / "bank2.bin", true},
        {configuration_only, state.Path_Master / firmware_file_name, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        SetUp();
        prompter.shown.clear();
        starter.started.clear();
        fs::remove(app / "Ethernet_Update.xml");
        fs::remove(c.removed);
        const bool outcome = press_update({{"127", "0", "0", "1"}, c.option, true}).has_value();
        EXPECT_EQ(outcome, !c.refused) << "an outcome only once the updater was to be started";
        // The device was reached: its choices are kept even when no job can be written.
        EXPECT_EQ(state.Last_IP_Address, "127.0.0.1");
        EXPECT_EQ(state.Update_Option, c.option);
        if (c.refused) {
            EXPECT_EQ(prompter.shown, (std::vector<test::ScriptedPrompter::Shown>{
                                          {'E', state.text(1039) + utf8_from_path(c.removed)}}));
            EXPECT_FALSE(fs::exists(app / "Ethernet_Update.xml"));
            EXPECT_TRUE(starter.started.empty());
        } else {
            EXPECT_TRUE(prompter.shown.empty());
            EXPECT_EQ(starter.started.size(), 1u);
        }
    }
}

TEST_F(BootModelTest, UnreachedDeviceChangesNothingAndSaysWhy) {
    struct Case {
        const char* name;
        bool answers;
        EchoError host_error;
        test::ScriptedPrompter::Shown expected;
    };
    const Case cases[] = {
        {"not found", false, EchoError::none, {'W', "Device Not Found!"}},
        {"cannot be resolved", true, EchoError::unresolved, {'E', "Error!!! Check the Ip Address"}},
        {"cannot ping at all",
         true,
         EchoError::unavailable,
         {'E', state.text(1038) + "no way to ping here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.shown.clear();
        echo.answer_rest = c.answers;
        echo.host_error = c.host_error;
        EXPECT_FALSE(press_update({{"300", "1", "1", "1"}, 1, false}).has_value());
        EXPECT_EQ(prompter.shown, std::vector<test::ScriptedPrompter::Shown>{c.expected});
        EXPECT_EQ(state.Last_IP_Address, "192.168.2.205");
        EXPECT_EQ(state.Update_Option, 0);
        EXPECT_TRUE(state.Update_Read_Back);
        EXPECT_FALSE(fs::exists(app / "Ethernet_Update.xml"));
        EXPECT_TRUE(starter.started.empty());
    }
}

TEST_F(BootModelTest, JobThatCannotBeWrittenStartsNoUpdater) {
    test::write_text(app / "Ethernet_Update.xml", "earlier job");
    set_write_fault_hook([](WriteStep step, const fs::path&) { return step == WriteStep::rename; });
    EXPECT_FALSE(press_update({{"10", "0", "0", "7"}, 0, true}).has_value());
    set_write_fault_hook({});
    EXPECT_EQ(state.Last_IP_Address, "10.0.0.7");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, 'E');
    EXPECT_TRUE(prompter.shown[0].text.starts_with("Unexpected error: ")) << prompter.shown[0].text;
    EXPECT_EQ(test::read_text(app / "Ethernet_Update.xml"), "earlier job");
    EXPECT_TRUE(starter.started.empty());
}

} // namespace
} // namespace corvane::core
