#pragma once

#include "core/common/text_table.h"
#include "core/monitor/traffic_monitor.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The state's stable name, for --json and scripts: "not_seen", "seen", "late", "mismatched",
// "too_long", "not_watchable".
std::string_view row_state_name(RowState state);

// Texts of the monitor's verdicts that the command line and the window show alike.
inline constexpr int text_payload_too_long = 955;  // "longer than %d KB, so it was not judged"
inline constexpr int text_not_watchable_row = 956; // why a row with an empty topic is not
inline constexpr int text_too_long_to_judge = 954; // a payload's mark in a row's history

// The state in the installer's words: "not seen", "seen", "late", "mismatched", "too long",
// "not watchable".
const std::string& row_state_text(RowState state, const TextTable& texts);
// Why a payload too long to judge was not judged, in words.
std::string too_long_text(const TextTable& texts);

// What changed in a TrafficMonitor since the last look: the rows whose state is another one now
// (a late row turns late without a message, so look after each message and between them), and
// the topics the project does not publish that were listed since.
struct TrafficChanges {
    struct Row {
        std::size_t index = 0; // into TrafficMonitor::rows()
        RowState state = RowState::not_seen;
    };
    std::vector<Row> rows;
    std::vector<std::size_t> unexpected; // into TrafficMonitor::unexpected()

    bool empty() const { return rows.empty() && unexpected.empty(); }
};

class TrafficWatch {
public:
    // Every row counts as not seen before the first look.
    TrafficChanges changes(const TrafficMonitor& monitor);

private:
    std::vector<RowState> states_;
    std::size_t unexpected_listed_ = 0;
};

} // namespace corvane::core
