#include "core/monitor/traffic_monitor.h"

#include <algorithm>
#include <utility>

namespace corvane::core {

TrafficMonitor::TrafficMonitor(std::vector<ExpectedTopic> expected, Clock& clock)
    : clock_(clock), start_ms_(clock.now_ms()) {
    rows_.reserve(expected.size());
    for (ExpectedTopic& e : expected) {
        rows_of_topic_[e.topic].push_back(rows_.size());
        rows_.emplace_back().expected = std::move(e);
    }
}

void TrafficMonitor::receive(const ReceivedMessage& message) {
    const auto found = rows_of_topic_.find(message.topic);
    if (found == rows_of_topic_.end()) {
        record_unexpected(message);
        return;
    }
    const std::vector<std::size_t>& indexes = found->second;
    if (message.too_long) {
        for (const std::size_t i : indexes)
            record(rows_[i], message, std::nullopt, true);
        return;
    }
    const auto matching = std::count_if(indexes.begin(), indexes.end(), [&](std::size_t i) {
        return rows_[i].expected.payload.matches(message.payload);
    });
    for (const std::size_t i : indexes) {
        RowTraffic& row = rows_[i];
        if (matching == 0)
            record(row, message, row.expected.payload.first_difference(message.payload));
        else if (row.expected.payload.matches(message.payload))
            record(row, message, std::nullopt);
    }
}

void TrafficMonitor::record(RowTraffic& row, const ReceivedMessage& message,
                            std::optional<PayloadDifference> difference, bool too_long) {
    const std::int64_t waited_since = row.last_ms.value_or(start_ms_);
    const std::int64_t waited = std::max<std::int64_t>(0, message.time_ms - waited_since);
    if (const auto limit = row.expected.late_after_ms(); limit && waited > *limit) ++row.late_waits;
    if (row.last_ms) {
        row.last_interval_ms = waited;
        row.longest_interval_ms = std::max(row.longest_interval_ms.value_or(0), waited);
    }

    ++row.count;
    if (!row.first_ms) row.first_ms = message.time_ms;
    row.last_ms = message.time_ms;
    row.last_payload = message.payload;
    if (difference) ++row.mismatches;
    if (too_long) ++row.too_long;
    row.history.push_back({message.payload, message.time_ms, !difference && !too_long, too_long});
    if (row.history.size() > RowTraffic::history_size) row.history.pop_front();
    row.last_difference = std::move(difference);
    row.last_too_long = too_long;
}

void TrafficMonitor::record_unexpected(const ReceivedMessage& message) {
    ++unexpected_messages_;
    auto found = unexpected_index_.find(message.topic);
    if (found == unexpected_index_.end()) {
        if (unexpected_.size() == max_unexpected_topics) {
            ++unexpected_unlisted_;
            return;
        }
        found = unexpected_index_.emplace(message.topic, unexpected_.size()).first;
        unexpected_.push_back({message.topic, 0, {}, 0});
    }
    UnexpectedTopic& topic = unexpected_[found->second];
    ++topic.count;
    topic.last_payload = message.payload;
    topic.last_ms = message.time_ms;
}

bool TrafficMonitor::is_overdue(std::size_t index) const {
    const RowTraffic& row = rows_[index];
    if (!row.expected.watchable()) return false;
    const auto limit = row.expected.late_after_ms();
    return limit && clock_.now_ms() - row.last_ms.value_or(start_ms_) > *limit;
}

RowState TrafficMonitor::state(std::size_t index) const {
    const RowTraffic& row = rows_[index];
    if (!row.expected.watchable()) return RowState::not_watchable;
    if (row.mismatches > 0) return RowState::mismatched;
    if (row.too_long > 0) return RowState::too_long;
    if (row.late_waits > 0 || is_overdue(index)) return RowState::late;
    return row.count > 0 ? RowState::seen : RowState::not_seen;
}

TrafficSummary TrafficMonitor::summary() const {
    TrafficSummary s;
    s.unexpected_messages = unexpected_messages_;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const RowState state = this->state(i);
        const bool timed = rows_[i].expected.on_timer;
        switch (state) {
        case RowState::not_seen:
            ++s.not_seen;
            s.all_seen = false;
            if (timed) s.ok = false;
            break;
        case RowState::seen:
            ++s.seen;
            break;
        case RowState::late:
            ++s.late;
            s.ok = false;
            if (rows_[i].count == 0) s.all_seen = false;
            break;
        case RowState::mismatched:
            ++s.mismatched;
            s.ok = false;
            break;
        case RowState::too_long:
            ++s.too_long;
            s.ok = false;
            break;
        case RowState::not_watchable:
            ++s.not_watchable;
            break;
        }
    }
    return s;
}

} // namespace corvane::core
