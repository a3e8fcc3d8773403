#pragma once

// What corvane-cli monitor prints: the lines of the watch, the table and the verdict, and the
// JSON document.

#include "core/common/text_table.h"
#include "core/monitor/monitor_run.h"
#include "core/monitor/traffic_changes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::cli {

// Why the watch ended, as --json names it.
enum class Ending { all_seen, time_up, interrupted, connection_lost };

// "1.25 s", with a point whatever the locale.
std::string seconds(std::int64_t ms);
// "1 topic", "3 topics".
std::string counted(std::size_t n, const std::string& what);
// A received text for the terminal: control characters as '.', and at most max bytes, cut at a
// character's start, with "..." after.
std::string shown(std::string_view text, std::size_t max = 60);
// The time column of a line: seconds since the start, right-aligned.
std::string at_time(std::int64_t since_start);

// The words of the monitor's verdicts come from texts, as the window shows them.

// The rows and topics that changed, one line each, at the given time since the start.
void print_changes(const core::TrafficMonitor& monitor, const core::TrafficChanges& changes,
                   std::int64_t since_start, const core::TextTable& texts);
// Every row with its state, count and last payload; the topics the project does not publish
// apart.
void print_table(const core::TrafficMonitor& monitor, const core::TextTable& texts);
// "Result: ok: ..." or "Result: fault: " and the faults, and the rows not watched.
std::string verdict_text(const core::TrafficMonitor& monitor, Ending ending,
                         const core::TextTable& texts);

// The whole watch as one document; monitor is null when it never began. The settings are
// echoed without the password and the key. Times are in milliseconds since start.
nlohmann::ordered_json monitor_json(const std::filesystem::path& dir,
                                    const core::BrokerSettings& settings,
                                    const core::MonitorReport& report,
                                    const std::string& connection_line,
                                    const core::TrafficMonitor* monitor, std::int64_t start,
                                    std::int64_t elapsed, std::optional<Ending> ending,
                                    std::uint64_t retained, bool ok, const core::TextTable& texts);

} // namespace corvane::cli
