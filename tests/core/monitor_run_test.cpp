// The monitor's run on its own thread and the pieces the command line builds on, with stand-in
// clients instead of a broker.

#include "core/monitor/monitor_run.h"
#include "core/monitor/traffic_changes.h"

#include "manual_clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

ExpectedTopic row_on(std::string topic, bool timer, std::uint32_t period_ms = 0) {
    ExpectedTopic e;
    e.topic = std::move(topic);
    e.payload = PayloadTemplate("$VALUE$");
    e.on_timer = timer;
    e.on_change = !timer;
    e.period_ms = period_ms;
    return e;
}

TEST(MonitorRequest, TopicsAndWatchTime) {
    const std::vector<ExpectedTopic> rows = {row_on("a", false), row_on("b", true, 1000),
                                             row_on("a", true, 4000), row_on("c/+", false)};
    EXPECT_EQ(watch_plan(rows).topics, (std::vector<std::string>{"a", "b", "c/+"}));
    EXPECT_EQ(watch_plan(rows).not_watchable, std::vector<std::size_t>{});

    const std::pair<std::vector<ExpectedTopic>, std::int64_t> watch_times[] = {
        {{row_on("a", false)}, 5000},
        {rows, 13000}, // the longest period is 4 s
        {{row_on("slow", true, 3'600'000)}, max_watch_ms},
    };
    for (const auto& [topics, ms] : watch_times)
        EXPECT_EQ(default_watch_ms(topics), ms) << topics.back().topic;

    EXPECT_EQ(monitor_client_id("hall-3", 0x12abcdef), "hall-3-monitor-abcdef");
    EXPECT_EQ(monitor_client_id("", 7), "corvane-monitor-000007");
}

// A row with an empty topic (a file written by hand) cannot be watched: a broker closes the
// connection of a client that subscribes to "", which would end the watch of every other row.
// A topic of blanks is a topic like any other.
TEST(MonitorRequest, RowsWithAnEmptyTopicAreLeftOutOfTheSubscriptions) {
    struct Case {
        const char* what;
        std::vector<ExpectedTopic> rows;
        std::vector<std::string> topics;
        std::vector<std::size_t> not_watchable;
    };
    const Case cases[] = {
        {"one of three",
         {row_on("a", false), row_on("", true, 1000), row_on("b", false)},
         {"a", "b"},
         {1}},
        {"two, the first row among them", {row_on("", false), row_on("", true, 1000)}, {}, {0, 1}},
        {"blanks", {row_on(" ", false), row_on("  ", false)}, {" ", "  "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WatchPlan plan = watch_plan(c.rows);
        EXPECT_EQ(plan.topics, c.topics);
        EXPECT_EQ(plan.not_watchable, c.not_watchable);
    }
}

TEST(MonitorRun, MessageTimeOnTheCallersClock) {
    test::ManualClock clock;
    clock.now = 50'000;
    MonitorMessage m;
    m.topic = "t";
    m.payload = "p";
    m.received = std::chrono::steady_clock::now() - 3s;
    const ReceivedMessage r = on_clock(m, clock);
    EXPECT_EQ(r.topic, "t");
    EXPECT_EQ(r.payload, "p");
    EXPECT_FALSE(r.too_long);
    m.cut = true;
    EXPECT_TRUE(on_clock(m, clock).too_long) << "a cut payload is not judged";
    // It waited 3 s and a little more in the queue, never less.
    EXPECT_LE(r.time_ms, 47'000);
    EXPECT_GT(r.time_ms, 40'000);
}

// A client that listens at once, hands over what it is given, and returns when released or
// cancelled, or never when told to hang.
class ScriptedMonitor final : public BrokerMonitor {
public:
    std::size_t messages = 0;
    bool connect = true;
    bool hang = false; // ignores cancel, as a client held by the system would

    MonitorReport run(const MonitorRequest& request, std::chrono::steady_clock::time_point,
                      MonitorSink& sink, BrokerProgress& progress) override {
        MonitorReport r;
        if (!connect) {
            r.connection.outcome = BrokerOutcome::refused;
            return r;
        }
        r.connection.outcome = BrokerOutcome::connected;
        for (const std::string& topic : request.topics)
            r.subscriptions.push_back({topic, TopicSubscription::State::granted});
        sink.listening(r);
        for (std::size_t i = 0; i < messages; ++i)
            sink.message({"t", std::to_string(i), false, false, std::chrono::steady_clock::now()});
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [&] { return released_ || (!hang && progress.cancel); });
        r.end = progress.cancel ? MonitorEnd::cancelled : MonitorEnd::time_up;
        return r;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        woken_.notify_all();
    }
    // Makes it look at the run's cancel again.
    void wake() {
        const std::lock_guard lock(mutex_);
        woken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool released_ = false;
};

TEST(MonitorRun, QueueKeepsAtMostItsBoundAndCountsTheRest) {
    auto client = std::make_shared<ScriptedMonitor>();
    client->messages = MonitorRun::max_queued + 5;
    MonitorRequest request;
    request.topics = {"t"};
    MonitorRun run(client, request);
    ASSERT_TRUE(run.wait_listening(10s));
    EXPECT_EQ(run.connected()->subscriptions.size(), 1u);
    client->release();
    const MonitorReport report = run.wait();
    EXPECT_EQ(report.dropped, 5u);
    EXPECT_EQ(core::monitor_end_name(report.end), "time_up");
    const std::vector<MonitorMessage> got = run.take(0ms);
    ASSERT_EQ(got.size(), MonitorRun::max_queued);
    EXPECT_EQ(got.front().payload, "0");
    EXPECT_EQ(got.back().payload, std::to_string(MonitorRun::max_queued - 1));
    EXPECT_TRUE(run.take(0ms).empty());
}

TEST(MonitorRun, EndsForTheCallerWhateverTheClientDoes) {
    // Refused: the client's own report.
    auto refused = std::make_shared<ScriptedMonitor>();
    refused->connect = false;
    MonitorRun not_connected(refused, MonitorRequest());
    EXPECT_FALSE(not_connected.wait_listening(10s));
    EXPECT_TRUE(not_connected.finished());
    EXPECT_EQ(outcome_name(not_connected.wait().connection.outcome), "refused");

    // Cancelled: the client sees it and ends.
    auto listening = std::make_shared<ScriptedMonitor>();
    MonitorRun cancelled(listening, MonitorRequest());
    ASSERT_TRUE(cancelled.wait_listening(10s));
    EXPECT_FALSE(cancelled.finished());
    cancelled.cancel();
    listening->wake();
    EXPECT_EQ(monitor_end_name(cancelled.wait().end), "cancelled");

    // A client that never returns is given up on after the cancel, its subscriptions kept.
    auto stuck = std::make_shared<ScriptedMonitor>();
    stuck->hang = true;
    MonitorRequest request;
    request.topics = {"a", "b"};
    MonitorRun held(stuck, request);
    ASSERT_TRUE(held.wait_listening(10s));
    held.cancel();
    const MonitorReport report = held.wait();
    EXPECT_EQ(monitor_end_name(report.end), "cancelled");
    EXPECT_EQ(report.subscriptions.size(), 2u);
    stuck->release();
}

// A client that never gets as far as listening: held in a name lookup, say.
class HangingMonitor final : public BrokerMonitor {
public:
    MonitorReport run(const MonitorRequest&, std::chrono::steady_clock::time_point, MonitorSink&,
                      BrokerProgress&) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return released_flag_; });
        return MonitorReport();
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_flag_ = true;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool released_flag_ = false;
};

TEST(MonitorRun, ConnectionTimeoutHoldsWhileTheClientHangs) {
    auto client = std::make_shared<HangingMonitor>();
    MonitorRequest request;
    request.connect_timeout = 200ms;
    {
        MonitorRun run(client, request);
        EXPECT_FALSE(run.wait_listening(60s)); // returns once the connection time is over
        EXPECT_TRUE(run.finished());
        const MonitorReport report = run.wait();
        EXPECT_EQ(outcome_name(report.connection.outcome), "timed_out");
        EXPECT_EQ(monitor_end_name(report.end), "not_connected");
    }
    client->release(); // the thread ends on its own, after the run is gone
}

TEST(TrafficWatch, SaysEachChangeOnce) {
    test::ManualClock clock;
    TrafficMonitor monitor({row_on("beat", true, 1000), row_on("level", false)}, clock);
    TrafficWatch watch;
    EXPECT_TRUE(watch.changes(monitor).empty());

    monitor.receive({"beat", "1", 100});
    monitor.receive({"elsewhere", "x", 150});
    TrafficChanges c = watch.changes(monitor);
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0].index, 0u);
    EXPECT_EQ(c.rows[0].state, RowState::seen);
    EXPECT_EQ(c.unexpected, std::vector<std::size_t>{0});

    monitor.receive({"beat", "2", 900});
    monitor.receive({"elsewhere", "y", 950});
    EXPECT_TRUE(watch.changes(monitor).empty()); // same states, no new topic

    clock.now = 900 + 2501; // no message for longer than 1.5 periods + 1 s
    c = watch.changes(monitor);
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0].state, RowState::late);
    EXPECT_TRUE(c.unexpected.empty());
    EXPECT_STREQ(row_state_name(c.rows[0].state).data(), "late");
}

} // namespace
} // namespace corvane::core
