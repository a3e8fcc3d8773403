#include "cli/commands.h"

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

// Why the watch ended, as --json names it.
enum class Ending { all_seen, time_up, interrupted, connection_lost };

const char* ending_name(Ending e) {
    switch (e) {
    case Ending::all_seen:
        return "all_seen";
    case Ending::time_up:
        return "time_up";
    case Ending::interrupted:
        return "interrupted";
    case Ending::connection_lost:
        return "connection_lost";
    }
    return "unknown";
}

// A received text for the terminal: control characters as '.', and at most max bytes, cut at a
// character's start, with "..." after.
std::string shown(std::string_view text, std::size_t max = 60) {
    std::string out;
    std::size_t n = text.size();
    if (n > max) {
        n = max;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    out.reserve(n + 3);
    for (const char c : text.substr(0, n))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '.' : c;
    if (n < text.size()) out += "...";
    return out;
}

// "1.25 s", with a point whatever the locale.
std::string seconds(std::int64_t ms) {
    const std::int64_t hundredths = (std::max<std::int64_t>(ms, 0) + 5) / 10;
    const std::string fraction = std::to_string(hundredths % 100);
    return std::to_string(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction +
           " s";
}

std::string counted(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string triggers(const core::ExpectedTopic& e) {
    std::string t;
    const auto add = [&t](const std::string& what) { t += (t.empty() ? "" : ", ") + what; };
    if (e.on_change) add("change");
    if (e.on_cmd) add("command");
    if (e.on_timer) add("timer " + seconds(e.period_ms));
    return t.empty() ? "never" : t;
}

// Where the last payload departs from the template, in words.
std::string difference_text(const core::RowTraffic& row) {
    const core::PayloadDifference& d = *row.last_difference;
    const std::string expected =
        d.expected.empty() ? "the end of the payload" : "\"" + shown(d.expected, 40) + "\"";
    const std::string found =
        d.offset >= row.last_payload.size()
            ? "the payload ends"
            : "the payload has \"" +
                  shown(std::string_view(row.last_payload).substr(d.offset), 24) + "\"";
    return "at byte " + std::to_string(d.offset) + " the template expects " + expected + ", " +
           found;
}

std::string change_text(const core::TrafficMonitor& monitor, std::size_t index,
                        core::RowState state) {
    const core::RowTraffic& row = monitor.rows()[index];
    switch (state) {
    case core::RowState::seen:
        return "seen: " + shown(row.last_payload);
    case core::RowState::late:
        return "late: no message for more than " + seconds(*row.expected.late_after_ms());
    case core::RowState::mismatched:
        return "mismatched: " + difference_text(row);
    case core::RowState::not_seen:
        break;
    }
    return "not seen";
}

// The time column of a line: seconds since the start, right-aligned.
std::string at_time(std::int64_t since_start) {
    const std::string t = seconds(since_start);
    return std::string(t.size() < 10 ? 10 - t.size() : 0, ' ') + t + "  ";
}

// The rows and topics that changed, one line each, at the given time since the start.
void print_changes(const core::TrafficMonitor& monitor, const core::TrafficChanges& changes,
                   std::int64_t since_start) {
    for (const core::TrafficChanges::Row& c : changes.rows) {
        const core::RowTraffic& row = monitor.rows()[c.index];
        std::cout << at_time(since_start) << "row " << row.expected.row << "  "
                  << row.expected.topic << "  " << change_text(monitor, c.index, c.state) << '\n';
    }
    for (const std::size_t i : changes.unexpected) {
        const core::UnexpectedTopic& u = monitor.unexpected()[i];
        std::cout << at_time(since_start) << "not published by the project  " << u.topic << ": "
                  << shown(u.last_payload) << '\n';
    }
    std::cout.flush();
}

// Pads to width columns, counting UTF-8 characters.
std::string padded(const std::string& text, std::size_t width) {
    const auto chars = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    return chars >= width ? text + " " : text + std::string(width - chars + 1, ' ');
}

std::string state_words(core::RowState state) {
    return state == core::RowState::not_seen ? "not seen"
                                             : std::string(core::row_state_name(state));
}

void print_table(const core::TrafficMonitor& monitor) {
    std::size_t topic_width = 5;
    for (const core::RowTraffic& r : monitor.rows())
        topic_width = std::max(topic_width, r.expected.topic.size());
    for (const core::UnexpectedTopic& u : monitor.unexpected())
        topic_width = std::max(topic_width, u.topic.size());
    topic_width = std::min<std::size_t>(topic_width, 60);

    std::cout << '\n'
              << padded("Row", 4) << padded("Topic", topic_width) << padded("Channel", 8)
              << padded("Sends", 16) << padded("State", 11) << padded("Count", 6)
              << "Last payload\n";
    for (std::size_t i = 0; i < monitor.rows().size(); ++i) {
        const core::RowTraffic& r = monitor.rows()[i];
        std::cout << padded(std::to_string(r.expected.row), 4)
                  << padded(r.expected.topic, topic_width)
                  << padded(core::channel_name(r.expected.channel), 8)
                  << padded(triggers(r.expected), 16) << padded(state_words(monitor.state(i)), 11)
                  << padded(std::to_string(r.count), 6) << shown(r.last_payload) << '\n';
    }
    if (!monitor.unexpected().empty()) {
        std::cout << "\nTopics the project does not publish:\n"
                  << padded("", 4) << padded("Topic", topic_width) << padded("Count", 6)
                  << "Last payload\n";
        for (const core::UnexpectedTopic& u : monitor.unexpected())
            std::cout << padded("", 4) << padded(u.topic, topic_width)
                      << padded(std::to_string(u.count), 6) << shown(u.last_payload) << '\n';
        if (monitor.unexpected_unlisted() > 0)
            std::cout << padded("", 4) << "and " << monitor.unexpected_unlisted()
                      << " messages on further topics\n";
    }
}

std::string verdict_text(const core::TrafficMonitor& monitor, Ending ending) {
    std::string late, mismatched, unseen;
    const auto list = [](std::string& l, int row) {
        l += (l.empty() ? "row " : ", ") + std::to_string(row);
    };
    for (std::size_t i = 0; i < monitor.rows().size(); ++i) {
        const core::ExpectedTopic& e = monitor.rows()[i].expected;
        switch (monitor.state(i)) {
        case core::RowState::late:
            list(late, e.row);
            break;
        case core::RowState::mismatched:
            list(mismatched, e.row);
            break;
        case core::RowState::not_seen:
            if (e.on_timer) list(unseen, e.row);
            break;
        case core::RowState::seen:
            break;
        }
    }
    std::string faults;
    const auto add = [&faults](const std::string& what) {
        faults += (faults.empty() ? "" : "; ") + what;
    };
    if (!late.empty()) add("late: " + late);
    if (!mismatched.empty()) add("payload not as its template: " + mismatched);
    if (!unseen.empty()) add("OnTimer row not seen yet: " + unseen);
    if (ending == Ending::connection_lost) add("the connection was lost");
    if (faults.empty())
        return "Result: ok: every OnTimer row was seen on time and every payload matched its "
               "template";
    return "Result: fault: " + faults;
}

nlohmann::ordered_json optional_ms(const std::optional<std::int64_t>& ms, std::int64_t start) {
    return ms ? nlohmann::ordered_json(*ms - start) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json json_document(const fs::path& dir, const core::BrokerSettings& settings,
                                     const core::MonitorReport& report,
                                     const std::string& connection_line,
                                     const core::TrafficMonitor* monitor, std::int64_t start,
                                     std::int64_t elapsed, std::optional<Ending> ending,
                                     std::uint64_t retained, bool ok) {
    nlohmann::ordered_json j;
    j["project"] = dir.string();
    // The settings are echoed without the password and the key.
    nlohmann::ordered_json c;
    c["outcome"] = core::outcome_name(report.connection.outcome);
    c["message"] = connection_line;
    c["detail"] = report.connection.detail;
    c["host"] = settings.host;
    c["port"] = settings.port;
    c["tls"] = settings.tls;
    c["certificate_checked"] = settings.tls && !report.connection.certificate_unchecked;
    c["client_id"] = report.client_id;
    j["connection"] = std::move(c);
    j["end"] = ending ? ending_name(*ending) : std::string(core::monitor_end_name(report.end));
    j["end_detail"] = report.lost_detail;
    j["elapsed_ms"] = elapsed;
    nlohmann::ordered_json subs = nlohmann::ordered_json::array();
    for (const core::TopicSubscription& s : report.subscriptions)
        subs.push_back({{"topic", s.topic}, {"state", core::subscription_state_name(s.state)}});
    j["subscriptions"] = std::move(subs);

    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    nlohmann::ordered_json unexpected = nlohmann::ordered_json::array();
    if (monitor) {
        for (std::size_t i = 0; i < monitor->rows().size(); ++i) {
            const core::RowTraffic& r = monitor->rows()[i];
            const core::ExpectedTopic& e = r.expected;
            nlohmann::ordered_json row;
            row["row"] = e.row;
            row["topic"] = e.topic;
            row["channel"] = core::channel_name(e.channel);
            row["mnemonic"] = e.mnemonic;
            row["on_change"] = e.on_change;
            row["on_cmd"] = e.on_cmd;
            row["on_timer"] = e.on_timer;
            row["period_ms"] = e.period_ms;
            row["state"] = core::row_state_name(monitor->state(i));
            row["count"] = r.count;
            row["mismatches"] = r.mismatches;
            row["late_waits"] = r.late_waits;
            row["first_ms"] = optional_ms(r.first_ms, start);
            row["last_ms"] = optional_ms(r.last_ms, start);
            row["longest_interval_ms"] = optional_ms(r.longest_interval_ms, 0);
            row["last_payload"] = r.count > 0 ? nlohmann::ordered_json(r.last_payload)
                                              : nlohmann::ordered_json(nullptr);
            row["difference"] =
                r.last_difference
                    ? nlohmann::ordered_json{{"offset", r.last_difference->offset},
                                             {"expected", r.last_difference->expected}}
                    : nlohmann::ordered_json(nullptr);
            rows.push_back(std::move(row));
        }
        for (const core::UnexpectedTopic& u : monitor->unexpected())
            unexpected.push_back({{"topic", u.topic},
                                  {"count", u.count},
                                  {"last_payload", u.last_payload},
                                  {"last_ms", u.last_ms - start}});
    }
    j["rows"] = std::move(rows);
    j["unexpected"] = std::move(unexpected);
    j["unexpected_unlisted"] = monitor ? monitor->unexpected_unlisted() : 0;
    j["retained_ignored"] = retained;
    j["dropped"] = report.dropped;

    nlohmann::ordered_json s;
    s["ok"] = ok;
    if (monitor) {
        const core::TrafficSummary t = monitor->summary();
        s["all_seen"] = t.all_seen;
        s["not_seen"] = t.not_seen;
        s["seen"] = t.seen;
        s["late"] = t.late;
        s["mismatched"] = t.mismatched;
        s["unexpected_messages"] = t.unexpected_messages;
    }
    j["summary"] = std::move(s);
    return j;
}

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
            print_json(json_document(dir, request.settings, report, line, nullptr, 0, 0,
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
        print_json(json_document(dir, request.settings, report, connection_line, &monitor, start,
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
