#include "cli/commands.h"
#include "cli/monitor_render.h"

#include "broker/mosquitto_broker_monitor.h"
#include "core/common/text_table.h"
#include "core/monitor/monitor_run.h"
#include "core/monitor/traffic_changes.h"
#include "core/mqtt/broker_test.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

namespace corvane::cli {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Exit codes of monitor: exit_ok when the converter publishes as the project says, this when
// the watch saw a fault, exit_not_watched when it could not watch at all.
constexpr int exit_fault = 1;
constexpr int exit_not_watched = 2;

struct MonitorOptions {
    std::string project_dir;
    std::optional<double> for_s;
    bool json = false;
    bool until_all_seen = false;
};

// Ctrl+C ends the watch as its time would, with the table and the verdict printed.
volatile std::sig_atomic_t interrupt_seen = 0;
extern "C" void on_interrupt(int) {
    interrupt_seen = 1;
}

// The steady clock in milliseconds, which can be stopped at the watch's end, so that the table
// and the verdict see the rows as they stood then.
class WatchClock final : public core::Clock {
public:
    std::int64_t now_ms() override {
        if (stopped_) return *stopped_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void pause_ms(int) override {}
    void stop_at(std::int64_t ms) { stopped_ = ms; }

private:
    std::optional<std::int64_t> stopped_;
};

void print_json(const nlohmann::ordered_json& j) {
    std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

int run_monitor(const MonitorOptions& o) {
    const fs::path dir(o.project_dir);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::cerr << "error: " << dir.string() << " is not a project folder\n";
        return exit_not_watched;
    }
    core::ParGenModel settings;
    if (const core::Result<core::ParLoad> loaded = settings.load(dir / "ParGen.xml"); !loaded) {
        std::cerr << "error: " << loaded.reason() << '\n';
        return exit_not_watched;
    }
    core::Result<std::vector<core::ExpectedTopic>> rows =
        core::expected_traffic(core::ProjectFiles::in(dir));
    if (!rows) {
        std::cerr << "error: " << rows.reason() << '\n';
        return exit_not_watched;
    }
    if (rows->empty()) {
        std::cerr << "error: the project publishes nothing: MQTT_Set_Topic.xml has no publish "
                     "rows\n";
        return exit_not_watched;
    }

    const std::int64_t watch_ms =
        o.for_s ? std::llround(*o.for_s * 1000) : core::default_watch_ms(*rows);
    core::MonitorRequest request;
    request.settings = core::broker_settings(settings);
    request.topics = core::monitor_topics(*rows);
    // Ended here at watch_ms; the run's own limit only backs that up.
    request.listen = std::chrono::milliseconds(watch_ms) + 2s;
    core::TextTable texts;
    texts.Build_Text_Table();

    core::MonitorRun run(std::make_shared<broker::MosquittoBrokerMonitor>(), request);
    if (!run.wait_listening(request.connect_timeout + 1s)) {
        const core::MonitorReport report = run.wait();
        const std::string line = report.end == core::MonitorEnd::connection_lost
                                     ? "Connection lost: " + report.lost_detail
                                     : core::broker_report_line(report.connection, texts);
        if (o.json)
            print_json(monitor_json(dir, request.settings, report, line, nullptr, 0, 0,
                                    std::nullopt, 0, false));
        else
            std::cout << line << '\n';
        return exit_not_watched;
    }
    const core::MonitorReport started = *run.connected();
    const std::string connection_line = core::broker_report_line(started.connection, texts);
    if (!o.json) {
        std::cout << connection_line << '\n'
                  << "Watching " << counted(request.topics.size(), "topic") << " ("
                  << counted(rows->size(), "row") << ") for " << seconds(watch_ms) << " as client "
                  << started.client_id << (o.until_all_seen ? ", until every row is seen" : "")
                  << '\n';
        for (const core::TopicSubscription& s : started.subscriptions)
            if (s.state != core::TopicSubscription::State::granted)
                std::cout << "  not subscribed (" << core::subscription_state_name(s.state)
                          << "): " << s.topic << '\n';
        std::cout.flush();
    }

    WatchClock clock;
    core::TrafficMonitor monitor(std::move(*rows), clock);
    core::TrafficWatch watch;
    const std::int64_t start = clock.now_ms();
    const std::int64_t end_at = start + watch_ms;
    std::uint64_t retained = 0;
    const auto show = [&](std::int64_t at) {
        const core::TrafficChanges changes = watch.changes(monitor);
        if (!o.json && !changes.empty()) print_changes(monitor, changes, at - start);
    };
    const auto feed = [&](const std::vector<core::MonitorMessage>& batch) {
        for (const core::MonitorMessage& m : batch) {
            const core::ReceivedMessage received = core::on_clock(m, clock);
            if (m.retained) {
                // What the broker kept from before says nothing about the converter now.
                ++retained;
                if (!o.json)
                    std::cout << at_time(received.time_ms - start) << "retained, not counted  "
                              << m.topic << ": " << shown(m.payload) << '\n';
                continue;
            }
            monitor.receive(received);
            show(received.time_ms);
        }
    };

    std::signal(SIGINT, on_interrupt);
    Ending ending = Ending::time_up;
    for (;;) {
        const std::int64_t left = end_at - clock.now_ms();
        if (left <= 0) {
            clock.stop_at(end_at);
            ending = Ending::time_up;
            break;
        }
        feed(run.take(std::chrono::milliseconds(std::min<std::int64_t>(left, 100))));
        show(clock.now_ms());
        if (o.until_all_seen && monitor.summary().all_seen) {
            clock.stop_at(clock.now_ms());
            ending = Ending::all_seen;
            break;
        }
        if (interrupt_seen) {
            clock.stop_at(clock.now_ms());
            ending = Ending::interrupted;
            break;
        }
        if (run.finished()) {
            feed(run.take(0ms));
            clock.stop_at(clock.now_ms());
            ending = run.wait().end == core::MonitorEnd::connection_lost ? Ending::connection_lost
                                                                         : Ending::time_up;
            break;
        }
    }
    show(clock.now_ms());
    std::signal(SIGINT, SIG_DFL);
    run.cancel();
    const core::MonitorReport report = run.wait();
    const std::int64_t elapsed = clock.now_ms() - start;
    const bool ok = monitor.summary().ok && ending != Ending::connection_lost;

    if (o.json) {
        print_json(monitor_json(dir, request.settings, report, connection_line, &monitor, start,
                                elapsed, ending, retained, ok));
    } else {
        switch (ending) {
        case Ending::all_seen:
            std::cout << "Every row seen after " << seconds(elapsed) << '\n';
            break;
        case Ending::time_up:
            std::cout << "Watched for " << seconds(elapsed) << '\n';
            break;
        case Ending::interrupted:
            std::cout << "Stopped after " << seconds(elapsed) << '\n';
            break;
        case Ending::connection_lost:
            std::cout << "Connection lost after " << seconds(elapsed) << ": " << report.lost_detail
                      << '\n';
            break;
        }
        if (report.dropped > 0)
            std::cout << report.dropped
                      << " messages came faster than they could be looked at "
                         "and were left out\n";
        print_table(monitor);
        std::cout << '\n' << verdict_text(monitor, ending) << '\n';
    }
    return ok ? exit_ok : exit_fault;
}

} // namespace

void add_monitor_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "monitor", "Watch what the converter publishes against what the project says; nothing is "
                   "published or saved");
    cmd->footer(
        "Connects as broker-test does, with a client ID of its own (the converter's with "
        "-monitor- and a number), subscribes to each publish topic of MQTT_Set_Topic.xml, prints "
        "a line whenever a row's state changes (not seen, seen, late, mismatched) and a table at "
        "the end. An OnTimer row is late after its period and half again plus 1 s without a "
        "message. Payloads are taken whole up to 256 KB. Messages the broker kept from before "
        "(retained) are shown, not counted. Ctrl+C ends the watch early, with the table.\n"
        "Exit code: 0 when every OnTimer row was seen on time and every payload matched its "
        "template, 1 on a fault (or a lost connection), 2 when it could not connect or read the "
        "project.");
    auto o = std::make_shared<MonitorOptions>();
    cmd->add_option("PROJECT_DIR", o->project_dir, "The project folder")->required();
    cmd->add_option("--for", o->for_s,
                    "Seconds to watch (default: twice the longest OnTimer period plus 5 s, at most "
                    "600 s; 5 s when no row has a timer)")
        ->check(CLI::Range(0.1, 86400.0));
    cmd->add_flag("--json", o->json, "Print one JSON document at the end instead");
    cmd->add_flag("--until-all-seen", o->until_all_seen, "End as soon as every row has been seen");
    cmd->callback([o, &result] { result = run_monitor(*o); });
}

} // namespace corvane::cli