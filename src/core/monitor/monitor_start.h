#pragma once

#include "core/common/result.h"
#include "core/monitor/expected_traffic.h"
#include "core/mqtt/broker_test.h"

#include <filesystem>
#include <vector>

namespace corvane::core {

// What a watch of the converter starts from: the project's publish rows and the connection the
// converter makes, both as the project's files hold them now.
struct MonitorStart {
    std::vector<ExpectedTopic> rows; // never empty
    BrokerSettings settings;
};

// Texts of the reasons a project cannot be watched.
inline constexpr int text_monitor_no_settings = 943;
inline constexpr int text_monitor_no_rows = 944;
inline constexpr int text_monitor_unreadable = 945;

// Reads what a watch needs from a project folder. Refused when ParGen.xml is missing (the
// broker would be a guess: text_monitor_no_settings), when the project publishes nothing
// (text_monitor_no_rows), and when a file cannot be read as the compiler reads it
// (text_monitor_unreadable, with the reason).
Result<MonitorStart> monitor_start(const std::filesystem::path& project_dir);

} // namespace corvane::core
