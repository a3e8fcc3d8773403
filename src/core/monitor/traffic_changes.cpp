#include "core/monitor/traffic_changes.h"

namespace corvane::core {

std::string_view row_state_name(RowState state) {
    switch (state) {
    case RowState::not_seen:
        return "not_seen";
    case RowState::seen:
        return "seen";
    case RowState::late:
        return "late";
    case RowState::mismatched:
        return "mismatched";
    }
    return "unknown";
}

TrafficChanges TrafficWatch::changes(const TrafficMonitor& monitor) {
    TrafficChanges c;
    states_.resize(monitor.rows().size(), RowState::not_seen);
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const RowState now = monitor.state(i);
        if (now == states_[i]) continue;
        states_[i] = now;
        c.rows.push_back({i, now});
    }
    for (; unexpected_listed_ < monitor.unexpected().size(); ++unexpected_listed_)
        c.unexpected.push_back(unexpected_listed_);
    return c;
}

} // namespace corvane::core
