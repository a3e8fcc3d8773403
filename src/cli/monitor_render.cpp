#include "cli/monitor_render.h"

#include "core/common/result.h"

#include <algorithm>
#include <iostream>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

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

} // namespace

std::string shown(std::string_view text, std::size_t max) {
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

std::string seconds(std::int64_t ms) {
    const std::int64_t hundredths = (std::max<std::int64_t>(ms, 0) + 5) / 10;
    const std::string fraction = std::to_string(hundredths % 100);
    return std::to_string(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction +
           " s";
}

std::string counted(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

namespace {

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
                        core::RowState state, const core::TextTable& texts) {
    const core::RowTraffic& row = monitor.rows()[index];
    const std::string& words = core::row_state_text(state, texts);
    switch (state) {
    case core::RowState::seen:
        return words + ": " + shown(row.last_payload);
    case core::RowState::late:
        return words + ": no message for more than " + seconds(*row.expected.late_after_ms());
    case core::RowState::mismatched:
        return words + ": " + difference_text(row);
    case core::RowState::too_long:
        return words + ": " + core::too_long_text(texts);
    case core::RowState::not_seen:
    case core::RowState::not_watchable:
        break;
    }
    return words;
}

} // namespace

std::string at_time(std::int64_t since_start) {
    const std::string t = seconds(since_start);
    return std::string(t.size() < 10 ? 10 - t.size() : 0, ' ') + t + "  ";
}

void print_changes(const core::TrafficMonitor& monitor, const core::TrafficChanges& changes,
                   std::int64_t since_start, const core::TextTable& texts) {
    for (const core::TrafficChanges::Row& c : changes.rows) {
        // The watch's first lines said so, with why.
        if (c.state == core::RowState::not_watchable) continue;
        const core::RowTraffic& row = monitor.rows()[c.index];
        std::cout << at_time(since_start) << "row " << row.expected.row << "  "
                  << row.expected.topic << "  " << change_text(monitor, c.index, c.state, texts)
                  << '\n';
    }
    for (const std::size_t i : changes.unexpected) {
        const core::UnexpectedTopic& u = monitor.unexpected()[i];
        std::cout << at_time(since_start) << "not published by the project  " << u.topic << ": "
                  << shown(u.last_payload) << '\n';
    }
    std::cout.flush();
}

namespace {

// Pads to width columns, counting UTF-8 characters.
std::string padded(const std::string& text, std::size_t width) {
    const auto chars = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    return chars >= width ? text + " " : text + std::string(width - chars + 1, ' ');
}

} // namespace

void print_table(const core::TrafficMonitor& monitor, const core::TextTable& texts) {
    std::size_t topic_width = 5;
    for (const core::RowTraffic& r : monitor.rows())
        topic_width = std::max(topic_width, r.expected.topic.size());
    for (const core::UnexpectedTopic& u : monitor.unexpected())
        topic_width = std::max(topic_width, u.topic.size());
    topic_width = std::min<std::size_t>(topic_width, 60);

    std::cout << '\n'
              << padded("Row", 4) << padded("Topic", topic_width) << padded("Channel", 8)
              << padded("Sends", 16) << padded("State", 14) << padded("Count", 6)
              << "Last payload\n";
    for (std::size_t i = 0; i < monitor.rows().size(); ++i) {
        const core::RowTraffic& r = monitor.rows()[i];
        std::cout << padded(std::to_string(r.expected.row), 4)
                  << padded(r.expected.topic, topic_width)
                  << padded(core::channel_name(r.expected.channel), 8)
                  << padded(triggers(r.expected), 16)
                  << padded(core::row_state_text(monitor.state(i), texts), 14)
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

std::string verdict_text(const core::TrafficMonitor& monitor, Ending ending,
                         const core::TextTable& texts) {
    std::string late, mismatched, too_long, unseen, not_watchable;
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
        case core::RowState::too_long:
            list(too_long, e.row);
            break;
        case core::RowState::not_watchable:
            list(not_watchable, e.row);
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
    if (!too_long.empty()) add(texts[core::text_too_long_to_judge] + ": " + too_long);
    if (!unseen.empty()) add("OnTimer row not seen yet: " + unseen);
    if (ending == Ending::connection_lost) add("the connection was lost");
    // Rows not watched are no fault of the converter; they are named, not judged.
    const std::string unwatched =
        not_watchable.empty() ? std::string()
                              : " (" + core::row_state_text(core::RowState::not_watchable, texts) +
                                    ": " + not_watchable + ")";
    if (faults.empty())
        return "Result: ok: every OnTimer row was seen on time and every payload matched its "
               "template" +
               unwatched;
    return "Result: fault: " + faults + unwatched;
}

namespace {

nlohmann::ordered_json optional_ms(const std::optional<std::int64_t>& ms, std::int64_t start) {
    return ms ? nlohmann::ordered_json(*ms - start) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json monitor_json(const fs::path& dir, const core::BrokerSettings& settings,
                                    const core::MonitorReport& report,
                                    const std::string& connection_line,
                                    const core::TrafficMonitor* monitor, std::int64_t start,
                                    std::int64_t elapsed, std::optional<Ending> ending,
                                    std::uint64_t retained, bool ok, const core::TextTable& texts) {
    nlohmann::ordered_json j;
    j["project"] = dir.string();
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
            row["not_watchable_because"] =
                e.watchable() ? nlohmann::ordered_json(nullptr)
                              : nlohmann::ordered_json(core::fill_marks(
                                    texts[core::text_not_watchable_row], {std::to_string(e.row)}));
            row["count"] = r.count;
            row["mismatches"] = r.mismatches;
            row["too_long"] = r.too_long;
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
        s["too_long"] = t.too_long;
        s["not_watchable"] = t.not_watchable;
        s["unexpected_messages"] = t.unexpected_messages;
    }
    j["summary"] = std::move(s);
    return j;
}

} // namespace corvane::cli
