#include "core/update/program_wait.h"
#include "core/update/start_program.h"

#include "manual_clock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace corvane::core {
namespace {

using test::ManualClock;

class FakeProgram : public RunningProgram {
public:
    FakeProgram(ManualClock& clock, std::int64_t ends_at) : clock_(clock), ends_at_(ends_at) {}
    // The end moment itself counts as ended, which is why a program with a run time of 0 has ended
    // at the first look.
    bool has_ended() override { return clock_.now >= ends_at_; }

private:
    // Held by reference: the clock has to outlive each program made on it.
    ManualClock& clock_;
    std::int64_t ends_at_;
};

class FakeStarter : public ProgramStarter {
public:
    enum class Mode { refuse, fail, run } mode = Mode::run;
    ManualClock* clock = nullptr;
    std::int64_t runs_for = 0;
    std::thread::id started_on;
    std::unique_ptr<RunningProgram> start(const std::filesystem::path&,
                                          const std::vector<std::string>&, bool) override {
        started_on = std::this_thread::get_id();
        if (mode == Mode::refuse) return nullptr;
        if (mode == Mode::fail) throw std::runtime_error("cannot start");
        return std::make_unique<FakeProgram>(*clock, clock->now + runs_for);
    }
};

TEST(StartProgram, OutcomesAndTheWaitLimit) {
    struct Case {
        FakeStarter::Mode mode;
        std::int64_t runs_for;
        StartOutcome outcome;
        int pauses;
    };
    // Pauses are 10 ms and an end that is seen costs one more. A run of 35 is seen ended at 40,
    // after 4 pauses, and makes 5. A run of 150000 is still caught at the limit with 15001, while
    // 150001 is given up after 15000.
    const Case cases[] = {
        {FakeStarter::Mode::refuse, 0, StartOutcome::not_started, 0},
        {FakeStarter::Mode::fail, 0, StartOutcome::not_started, 0},
        {FakeStarter::Mode::run, 0, StartOutcome::ended, 1},
        {FakeStarter::Mode::run, 35, StartOutcome::ended, 5},
        {FakeStarter::Mode::run, 149990, StartOutcome::ended, 15000},
        {FakeStarter::Mode::run, 150000, StartOutcome::ended, 15001},
        {FakeStarter::Mode::run, 150001, StartOutcome::still_running, 15000},
        {FakeStarter::Mode::run, 10'000'000, StartOutcome::still_running, 15000},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        FakeStarter starter;
        starter.mode = c.mode;
        starter.clock = &clock;
        starter.runs_for = c.runs_for;
        std::int64_t last_shown = -1;
        EXPECT_EQ(Start_Program(starter, clock, "/x/Ethernet_Update", {}, false,
                                [&](std::int64_t waited) { last_shown = waited; }),
                  c.outcome)
            << c.runs_for;
        EXPECT_EQ(clock.pauses, c.pauses) << c.runs_for;
        if (c.outcome == StartOutcome::still_running) {
            // The time waited is shown ahead of each pause: 0, 10 and so on up to 149990, one step
            // short of the limit.
            EXPECT_EQ(last_shown, 149990);
        }
    }
}

// The same runs, started and waited for on a thread of their own; the owner sees how long the
// wait has lasted and the run once it is over.
TEST(ProgramWait, GivesTheRunFromItsOwnThread) {
    struct Case {
        FakeStarter::Mode mode;
        std::int64_t runs_for;
        StartOutcome outcome;
        std::int64_t waited;
    };
    const Case cases[] = {
        {FakeStarter::Mode::refuse, 0, StartOutcome::not_started, 0},
        {FakeStarter::Mode::run, 35, StartOutcome::ended, 40},
        {FakeStarter::Mode::run, 10'000'000, StartOutcome::still_running, 149990},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        FakeStarter starter;
        starter.mode = c.mode;
        starter.clock = &clock;
        starter.runs_for = c.runs_for;
        ProgramWait wait(starter, clock, "/x/Ethernet_Update", {}, false);
        EXPECT_EQ(wait.result().outcome, c.outcome) << c.runs_for;
        EXPECT_TRUE(wait.finished());
        EXPECT_EQ(wait.waited_ms(), c.waited) << c.runs_for;
        EXPECT_NE(starter.started_on, std::this_thread::get_id());
    }
}

TEST(ProgramWait, StopEndsTheWaitAtItsNextPause) {
    ManualClock clock;
    FakeStarter starter;
    starter.clock = &clock;
    starter.runs_for = 10'000'000;
    // The wait holds in its third pause until the test has asked it to stop.
    std::promise<void> third_pause;
    std::promise<void> stopped;
    std::shared_future<void> go = stopped.get_future().share();
    clock.on_pause = [&] {
        if (clock.pauses != 3) return;
        third_pause.set_value();
        go.wait();
    };
    ProgramWait wait(starter, clock, "/x/Ethernet_Update", {}, false);
    third_pause.get_future().wait();
    EXPECT_FALSE(wait.finished());
    wait.stop();
    stopped.set_value();
    EXPECT_EQ(wait.result().outcome, StartOutcome::still_running)
        << "the program goes on by itself";
    EXPECT_EQ(clock.pauses, 3);
}

} // namespace
} // namespace corvane::core
