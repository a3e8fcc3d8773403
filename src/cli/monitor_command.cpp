#include "cli/commands.h"
#include "cli/monitor_render.h"
#include "cli/projects_folder.h"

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
// the watch saw a fault or lost its connection, exit_not_watched when it could not connect or
// read the project.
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

// What the project says the converter publishes, and where: the rows, or the exit code and
// the reason printed when the folder cannot be watched.
struct WatchedProject {
    core::ParGenModel settings;
    std::vector<core::ExpectedTopic> rows;
};

std::optional<WatchedProject> read_project(const fs::path& dir) {
    if (!project_folder_or_say(dir)) return std::nullopt;
    WatchedProject project;
    if (const core::Result<core::ParLoad> loaded = project.settings.load(dir / "ParGen.xml");
        !loaded) {
        std::cerr << "error: " << loaded.reason() << '\n';
        return std::nullopt;
    }
    core::Result<std::vector<core::ExpectedTopic>> rows =
        core::expected_traffic(core::ProjectFiles::in(dir));
    if (!rows) {
        std::cerr << "error: " << rows.reason() << '\n';
        return std::nullopt;
    }
    if (rows->empty()) {
        std::cerr << "error: the project publishes nothing: MQTT_Set_Topic.xml has no publish "
                     "rows\n";
        return std::nullopt;
    }
    project.rows = std::move(*rows);
    return project;
}

// The lines that open a watch: the broker's answer, what is watched, and the topics the broker
// did not grant.
void print_watch_start(const MonitorOptions& o, const core::MonitorRequest& request,
                       const core::MonitorReport& started, const std::string& connection_line,
                       const WatchedProject& project, const core::WatchPlan& plan,
                       std::int64_t watch_ms, const core::TextTable& texts) {
    std::cout << connection_line << '\n'
              << "Watching " << counted(request.topics.size(), "topic") << " ("
              << counted(project.rows.size(), "row") << ") for " << seconds(watch_ms)
              << " as client " << started.client_id
              << (o.until_all_seen ? ", until every row is seen" : "") << '\n';
    for (const core::TopicSubscription& s : started.subscriptions)
        if (s.state != core::TopicSubscription::State::granted)
            std::cout << "  not subscribed (" << core::subscription_state_name(s.state)
                      << "): " << s.topic << '\n';
    for (const std::size_t row : plan.not_watchable)
        std::cout << "  "
                  << core::fill_marks(texts[core::text_not_watchable_row],
                                      {std::to_string(project.rows[row].row)})
                  << '\n';
    std::cout.flush();
}

// The watch itself: the run's messages fed to the monitor on the watch's clock, a line per
// change, until the time is up, every row is seen (when asked), Ctrl+C, or the run ends.
class Watch {
public:
    Watch(const MonitorOptions& o, core::MonitorRun& run, std::vector<core::ExpectedTopic> rows,
          std::int64_t watch_ms, const core::TextTable& texts)
        : o_(o), run_(run), texts_(texts), monitor_(std::move(rows), clock_),
          start_(clock_.now_ms()), end_at_(start_ + watch_ms) {}

    Ending run() {
        std::signal(SIGINT, on_interrupt);
        const Ending ending = loop();
        show(clock_.now_ms());
        std::signal(SIGINT, SIG_DFL);
        return ending;
    }

    const core::TrafficMonitor& monitor() const { return monitor_; }
    std::int64_t start() const { return start_; }
    std::int64_t elapsed() { return clock_.now_ms() - start_; }
    std::uint64_t retained() const { return retained_; }

private:
    Ending loop() {
        for (;;) {
            const std::int64_t left = end_at_ - clock_.now_ms();
            if (left <= 0) {
                clock_.stop_at(end_at_);
                return Ending::time_up;
            }
            feed(run_.take(std::chrono::milliseconds(std::min<std::int64_t>(left, 100))));
            show(clock_.now_ms());
            if (o_.until_all_seen && monitor_.summary().all_seen) {
                clock_.stop_at(clock_.now_ms());
                return Ending::all_seen;
            }
            if (interrupt_seen) {
                clock_.stop_at(clock_.now_ms());
                return Ending::interrupted;
            }
            if (run_.finished()) {
                feed(run_.take(0ms));
                clock_.stop_at(clock_.now_ms());
                return run_.wait().end == core::MonitorEnd::connection_lost
                           ? Ending::connection_lost
                           : Ending::time_up;
            }
        }
    }

    void show(std::int64_t at) {
        const core::TrafficChanges changes = watch_.changes(monitor_);
        if (!o_.json && !changes.empty()) print_changes(monitor_, changes, at - start_, texts_);
    }

    void feed(const std::vector<core::MonitorMessage>& batch) {
        for (const core::MonitorMessage& m : batch) {
            const core::ReceivedMessage received = core::on_clock(m, clock_);
            if (m.retained) {
                // What the broker kept from before says nothing about the converter now.
                ++retained_;
                if (!o_.json)
                    std::cout << at_time(received.time_ms - start_) << "retained, not counted  "
                              << m.topic << ": " << shown(m.payload) << '\n';
                continue;
            }
            monitor_.receive(received);
            show(received.time_ms);
        }
    }

    const MonitorOptions& o_;
    core::MonitorRun& run_;
    const core::TextTable& texts_;
    WatchClock clock_;
    core::TrafficMonitor monitor_;
    core::TrafficWatch watch_;
    const std::int64_t start_;
    const std::int64_t end_at_;
    std::uint64_t retained_ = 0;
};

// The closing lines of a watch in words: how it ended, what was left out, the table and the
// verdict.
void print_watch_end(const Watch& watch, Ending ending, const core::MonitorReport& report,
                     std::int64_t elapsed, const core::TextTable& texts) {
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
    print_table(watch.monitor(), texts);
    std::cout << '\n' << verdict_text(watch.monitor(), ending, texts) << '\n';
}

int run_monitor(const MonitorOptions& o) {
    const fs::path dir(o.project_dir);
    std::optional<WatchedProject> project = read_project(dir);
    if (!project) return exit_not_watched;

    const std::int64_t watch_ms =
        o.for_s ? std::llround(*o.for_s * 1000) : core::default_watch_ms(project->rows);
    core::MonitorRequest request;
    request.settings = core::broker_settings(project->settings);
    const core::WatchPlan plan = core::watch_plan(project->rows);
    request.topics = plan.topics;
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
                                    std::nullopt, 0, false, texts));
        else
            std::cout << line << '\n';
        // Lost before the subscriptions were answered is lost all the same.
        return report.end == core::MonitorEnd::connection_lost ? exit_fault : exit_not_watched;
    }
    const core::MonitorReport started = *run.connected();
    const std::string connection_line = core::broker_report_line(started.connection, texts);
    if (!o.json)
        print_watch_start(o, request, started, connection_line, *project, plan, watch_ms, texts);

    Watch watch(o, run, std::move(project->rows), watch_ms, texts);
    const Ending ending = watch.run();
    run.cancel();
    const core::MonitorReport report = run.wait();
    const std::int64_t elapsed = watch.elapsed();
    const bool ok = watch.monitor().summary().ok && ending != Ending::connection_lost;

    if (o.json)
        print_json(monitor_json(dir, request.settings, report, connection_line, &watch.monitor(),
                                watch.start(), elapsed, ending, watch.retained(), ok, texts));
    else
        print_watch_end(watch, ending, report, elapsed, texts);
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
        "message. Payloads are taken whole up to 256 KB; a longer one is too long to judge. A row "
        "with an empty topic is not watchable: it is named, not subscribed. Messages the broker "
        "kept from before "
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