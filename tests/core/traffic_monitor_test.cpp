#include "core/monitor/traffic_monitor.h"

#include "core/monitor/monitor_run.h"

#include "manual_clock.h"
#include "test_project.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

const fs::path fixture = fs::path(CORVANE_TEST_DATA) / "monitor";

ExpectedTopic timer_row(std::string topic, std::uint32_t period_ms,
                        std::string payload = "$VALUE$") {
    ExpectedTopic e;
    e.topic = std::move(topic);
    e.payload = PayloadTemplate(payload);
    e.on_timer = true;
    e.period_ms = period_ms;
    return e;
}

ExpectedTopic change_row(std::string topic, std::string payload = "$VALUE$") {
    ExpectedTopic e;
    e.topic = std::move(topic);
    e.payload = PayloadTemplate(payload);
    e.on_change = true;
    return e;
}

const char* state_name(RowState s) {
    static const char* names[] = {"not_seen",   "seen",     "late",
                                  "mismatched", "too_long", "not_watchable"};
    return names[static_cast<int>(s)];
}

TEST(ExpectedTraffic, RowsAsTheCompilerReadsThem) {
    const auto rows = expected_traffic(ProjectFiles::in(fixture));
    ASSERT_TRUE(rows) << rows.reason();
    ASSERT_EQ(rows->size(), 3u);
    const ExpectedTopic& level = (*rows)[0];
    EXPECT_EQ(level.row, 1);
    EXPECT_EQ(level.topic, "home/dali/level");
    EXPECT_EQ(level.channel, 12u);
    EXPECT_EQ(level.mnemonic, "Office ceiling");
    EXPECT_EQ(level.payload.text(), "{\"ch\":$CHANNEL$,\"v\":$VALUE$}");
    EXPECT_TRUE(level.on_change);
    EXPECT_FALSE(level.on_cmd || level.on_timer);
    EXPECT_EQ(level.late_after_ms(), std::nullopt);

    const ExpectedTopic& status = (*rows)[1];
    EXPECT_EQ(status.topic, "home/dali/status"); // the line break is not published
    EXPECT_EQ(channel_name(status.channel), "All");
    EXPECT_EQ(status.payload.text(), "$VALUE$"); // no Template attribute
    EXPECT_TRUE(status.on_timer);
    EXPECT_EQ(status.period_ms, 5000u);
    EXPECT_EQ(status.late_after_ms(), 8500);

    const ExpectedTopic& table = (*rows)[2];
    EXPECT_EQ(channel_name(table.channel), "TAB003");
    EXPECT_TRUE(table.on_cmd);
    EXPECT_EQ(table.period_ms, 0u); // Time is read only for a timer
}

TEST(ExpectedTraffic, ProjectsWithoutSettingsTopicsOrARequiredValue) {
    test::TempDir dir;
    // Without ParGen.xml the converter runs in its basic mode: no channel reaches it.
    fs::copy_file(fixture / "MQTT_Set_Topic.xml", dir / "MQTT_Set_Topic.xml");
    const auto basic = expected_traffic(ProjectFiles::in(dir.path()));
    ASSERT_TRUE(basic) << basic.reason();
    for (const ExpectedTopic& e : *basic)
        EXPECT_EQ(e.channel, 0u) << e.topic;

    test::TempDir empty;
    const auto none = expected_traffic(ProjectFiles::in(empty.path()));
    ASSERT_TRUE(none) << none.reason();
    EXPECT_TRUE(none->empty());

    dir.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish><row Retained=\"N\" QoS=\"0\" "
                                    "Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/>"
                                    "</MQTT_Set_Topic>");
    const auto refused = expected_traffic(ProjectFiles::in(dir.path()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.reason(),
              "MQTT_Set_Topic.xml: MQTT_Publish row 1: the required attribute Topic is missing");
}

TEST(ExpectedTraffic, ChannelNames) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0"}, {63, "63"}, {64, "All"}, {0x8001, "TAB001"}, {0x8100, "TAB256"}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(channel_name(code), name) << code;
}

// A timer row of period 1000 ms is late after 2500 ms without a message.
TEST(TrafficMonitor, TimerRowsOnTimeLateAndNeverSeen) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> arrivals; // ms after the start
        std::int64_t now;
        RowState state;
        std::uint64_t late_waits;
        std::optional<std::int64_t> longest;
    };
    const Case cases[] = {
        {"not seen yet", {}, 2500, RowState::not_seen, 0, std::nullopt},
        {"never seen", {}, 2501, RowState::late, 0, std::nullopt},
        {"on time", {900, 1900, 2950}, 3000, RowState::seen, 0, 1050},
        {"a wait of the limit exactly", {1000, 3500}, 3500, RowState::seen, 0, 2500},
        {"one wait too long", {1000, 3501, 4000}, 4000, RowState::late, 1, 2501},
        {"first message too late", {2600, 3000}, 3000, RowState::late, 1, 400},
        {"silent since", {1000, 2000}, 4501, RowState::late, 0, 1000},
    };
    for (const Case& c : cases) {
        test::ManualClock clock;
        clock.now = 10000;
        TrafficMonitor monitor({timer_row("t", 1000)}, clock);
        for (const std::int64_t at : c.arrivals)
            monitor.receive({"t", "1", 10000 + at});
        clock.now = 10000 + c.now;
        const RowTraffic& row = monitor.rows()[0];
        EXPECT_STREQ(state_name(monitor.state(0)), state_name(c.state)) << c.what;
        EXPECT_EQ(row.late_waits, c.late_waits) << c.what;
        EXPECT_EQ(row.longest_interval_ms, c.longest) << c.what;
        EXPECT_EQ(row.count, c.arrivals.size()) << c.what;
    }
}

TEST(TrafficMonitor, RowsWithoutATimerAreSeenOrNot) {
    test::ManualClock clock;
    ExpectedTopic command = change_row("cmd");
    command.on_change = false;
    command.on_cmd = true;
    TrafficMonitor monitor({change_row("change"), command}, clock);
    clock.now = 24 * 3600 * 1000;
    EXPECT_EQ(monitor.state(0), RowState::not_seen);
    EXPECT_FALSE(monitor.is_overdue(1));
    monitor.receive({"cmd", "7", 1000});
    clock.now = 2 * clock.now;
    EXPECT_EQ(monitor.state(0), RowState::not_seen);
    EXPECT_EQ(monitor.state(1), RowState::seen);
    const TrafficSummary s = monitor.summary();
    EXPECT_TRUE(s.ok);
    EXPECT_FALSE(s.all_seen);
    EXPECT_EQ(s.not_seen, 1u);
    EXPECT_EQ(s.seen, 1u);
}

TEST(TrafficMonitor, PayloadsKeptWithTheirVerdict) {
    test::ManualClock clock;
    TrafficMonitor monitor({change_row("level", "{\"v\":$VALUE$}")}, clock);
    for (int i = 1; i <= 12; ++i) {
        const std::string payload = i == 4 ? "{\"v\":4" : "{\"v\":" + std::to_string(i) + "}";
        monitor.receive({"level", payload, i * 100});
    }
    const RowTraffic& row = monitor.rows()[0];
    EXPECT_EQ(row.count, 12u);
    EXPECT_EQ(row.first_ms, 100);
    EXPECT_EQ(row.last_ms, 1200);
    EXPECT_EQ(row.last_payload, "{\"v\":12}");
    EXPECT_EQ(row.last_difference, std::nullopt);
    EXPECT_EQ(row.mismatches, 1u);
    // A mismatch is not undone by the payloads that match after it.
    EXPECT_EQ(monitor.state(0), RowState::mismatched);
    ASSERT_EQ(row.history.size(), RowTraffic::history_size);
    EXPECT_EQ(row.history.front().payload, "{\"v\":3}");
    EXPECT_FALSE(row.history[1].matches);
    EXPECT_TRUE(row.history.back().matches);

    monitor.receive({"level", "{\"v\":}", 1300});
    EXPECT_EQ(row.last_difference, (PayloadDifference{5, "$VALUE$}"}));
    EXPECT_FALSE(monitor.summary().ok);
}

// A payload longer than the client hands over is judged neither way: its cut copy would match
// a template that ends in a keyword and miss one that ends in a literal.
TEST(TrafficMonitor, APayloadTooLongToJudgeIsNeitherAMatchNorAMismatch) {
    test::ManualClock clock;
    TrafficMonitor monitor({change_row("any", "$VALUE$"), change_row("json", "{\"v\":$VALUE$}"),
                            change_row("shared", "A $VALUE$"), change_row("shared", "B $VALUE$")},
                           clock);
    const std::string cut = "{\"v\":" + std::string(MonitorMessage::max_payload - 5, '1');
    for (const char* topic : {"any", "json", "shared"})
        monitor.receive({topic, cut, 100, true});
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RowTraffic& row = monitor.rows()[i];
        EXPECT_STREQ(state_name(monitor.state(i)), "too_long");
        EXPECT_EQ(row.count, 1u);
        EXPECT_EQ(row.too_long, 1u);
        EXPECT_EQ(row.mismatches, 0u);
        EXPECT_EQ(row.last_difference, std::nullopt);
        EXPECT_TRUE(row.last_too_long);
        EXPECT_TRUE(row.history.back().too_long);
        EXPECT_FALSE(row.history.back().matches);
    }
    TrafficSummary s = monitor.summary();
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.all_seen);
    EXPECT_EQ(s.too_long, 4u);
    EXPECT_EQ(s.mismatched, 0u);

    // It stays, as a mismatch does, and a mismatch after it wins.
    monitor.receive({"any", "1", 200});
    EXPECT_STREQ(state_name(monitor.state(0)), "too_long");
    EXPECT_FALSE(monitor.rows()[0].last_too_long);
    monitor.receive({"json", "{\"v\":1", 300});
    EXPECT_STREQ(state_name(monitor.state(1)), "mismatched");
    s = monitor.summary();
    EXPECT_EQ(s.too_long, 3u);
    EXPECT_EQ(s.mismatched, 1u);
}

// A row with an empty topic is shown, not judged: it is never late, and the rest of the watch
// is summed up without it.
TEST(TrafficMonitor, RowsThatCannotBeWatchedAreNotJudged) {
    test::ManualClock clock;
    TrafficMonitor monitor({timer_row("", 1000), timer_row("beat", 1000)}, clock);
    monitor.receive({"beat", "1", 900});
    clock.now = 1000;
    EXPECT_STREQ(state_name(monitor.state(0)), "not_watchable");
    EXPECT_FALSE(monitor.is_overdue(0));
    clock.now = 3500;
    EXPECT_STREQ(state_name(monitor.state(0)), "not_watchable");
    EXPECT_STREQ(state_name(monitor.state(1)), "late");
    monitor.receive({"beat", "1", 3600});
    TrafficSummary s = monitor.summary();
    EXPECT_EQ(s.not_watchable, 1u);
    EXPECT_TRUE(s.all_seen);
    EXPECT_EQ(s.late, 1u);
    EXPECT_FALSE(s.ok);

    TrafficMonitor sound({timer_row("", 1000), change_row("level")}, clock);
    sound.receive({"level", "7", 3700});
    s = sound.summary();
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.all_seen);
}

TEST(TrafficMonitor, RowsSharingATopic) {
    test::ManualClock clock;
    TrafficMonitor monitor({change_row("t", "A $VALUE$"), change_row("t", "B $VALUE$")}, clock);
    monitor.receive({"t", "A 1", 10});
    EXPECT_EQ(monitor.rows()[0].count, 1u);
    EXPECT_EQ(monitor.rows()[1].count, 0u);
    monitor.receive({"t", "C 1", 20});
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(monitor.state(i), RowState::mismatched) << i;
        EXPECT_EQ(monitor.rows()[i].last_difference, (PayloadDifference{0, i == 0 ? "A " : "B "}));
    }
}

TEST(TrafficMonitor, TopicsTheProjectDoesNotPublish) {
    test::ManualClock clock;
    TrafficMonitor monitor({change_row("home/level")}, clock);
    monitor.receive({"home/other", "a", 1});
    monitor.receive({"home/level/", "b", 2});
    monitor.receive({"home/other", "c", 3});
    ASSERT_EQ(monitor.unexpected().size(), 2u);
    EXPECT_EQ(monitor.unexpected()[0].topic, "home/other");
    EXPECT_EQ(monitor.unexpected()[0].count, 2u);
    EXPECT_EQ(monitor.unexpected()[0].last_payload, "c");
    EXPECT_EQ(monitor.unexpected()[0].last_ms, 3);
    EXPECT_EQ(monitor.unexpected()[1].topic, "home/level/");
    EXPECT_EQ(monitor.state(0), RowState::not_seen);

    for (std::size_t i = 0; i < TrafficMonitor::max_unexpected_topics; ++i)
        monitor.receive({"x/" + std::to_string(i), "", 4});
    EXPECT_EQ(monitor.unexpected().size(), TrafficMonitor::max_unexpected_topics);
    EXPECT_EQ(monitor.unexpected_unlisted(), 2u);
    EXPECT_EQ(monitor.summary().unexpected_messages, 103u);
    EXPECT_TRUE(monitor.summary().ok); // listed apart, not a fault
}

TEST(TrafficMonitor, SummaryOfTheFixtureProject) {
    auto rows = expected_traffic(ProjectFiles::in(fixture));
    ASSERT_TRUE(rows) << rows.reason();
    test::ManualClock clock;
    TrafficMonitor monitor(std::move(*rows), clock);

    clock.now = 1000;
    TrafficSummary s = monitor.summary();
    EXPECT_FALSE(s.ok); // the timer row has not been seen yet
    EXPECT_FALSE(s.all_seen);
    EXPECT_EQ(s.not_seen, 3u);

    monitor.receive({"home/dali/status", "254", 4000});
    monitor.receive({"home/dali/level", "{\"ch\":12,\"v\":254}", 4500});
    clock.now = 9000;
    s = monitor.summary();
    EXPECT_TRUE(s.ok);
    EXPECT_FALSE(s.all_seen);

    monitor.receive({"home/dali/table", "state 1", 9100});
    EXPECT_TRUE(monitor.summary().all_seen);
    clock.now = 4000 + 8501;
    s = monitor.summary();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.late, 1u);
    EXPECT_EQ(s.seen, 2u);
}

} // namespace
} // namespace corvane::core
