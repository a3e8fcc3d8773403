#pragma once

#include "core/monitor/traffic_monitor.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvane::core {

// The state's stable name, for --json and scripts: "not_seen", "seen", "late", "mismatched".
std::string_view row_state_name(RowState state);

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
