#include "core/monitor/traffic_changes.h"

#include "core/common/result.h"
#include "core/monitor/monitor_run.h"

namespace corvane::core {

namespace {

// The states' words, in the order of RowState.
constexpr int state_texts[] = {917, 918, 919, 920, 952, 953};

} // namespace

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
    case RowState::too_long:
        return "too_long";
    case RowState::not_watchable:
        return "not_watchable";
    }
    return "unknown";
}

const std::string& row_state_text(RowState state, const TextTable& texts) {
    return texts[state_texts[static_cast<int>(state)]];
}

std::string too_long_text(const TextTable& texts) {
    return fill_marks(texts[text_payload_too_long],
                      {std::to_string(MonitorMessage::max_payload / 1024)});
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
