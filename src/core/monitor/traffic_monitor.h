#pragma once

#include "core/common/clock.h"
#include "core/monitor/expected_traffic.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// A message that arrived on a topic the monitor subscribed to.
struct ReceivedMessage {
    std::string topic;
    std::string payload;
    std::int64_t time_ms = 0; // when it arrived, on the monitor's clock
    // Longer than the client hands over: payload holds its beginning only, so it is not judged.
    bool too_long = false;
};

// A row's verdict. A payload that did not match or was too long, and an OnTimer row that was
// late, stay so for the rest of the run: the converter got it wrong once, which later messages
// do not undo.
enum class RowState {
    not_seen,      // no message yet
    seen,          // messages arrived, each matching; an OnTimer row never waited too long
    late,          // an OnTimer row waited longer than late_after_ms, or is waiting so now
    mismatched,    // a payload did not match the template (this wins over the others)
    too_long,      // a payload was too long to judge (this wins over late)
    not_watchable, // the row cannot be watched (ExpectedTopic::watchable): it is not judged
};

// One payload of a row's recent history.
struct PayloadSample {
    std::string payload;
    std::int64_t time_ms = 0;
    bool matches = false;
    bool too_long = false; // not judged: matches is false, and says nothing
};

// What a row of the publish table received so far.
struct RowTraffic {
    static constexpr std::size_t history_size = 10;

    ExpectedTopic expected;
    std::uint64_t count = 0;
    std::optional<std::int64_t> first_ms;
    std::optional<std::int64_t> last_ms;
    std::string last_payload;
    // Of the last payload: std::nullopt when it matched, was too long (or none came yet).
    std::optional<PayloadDifference> last_difference;
    bool last_too_long = false;
    std::uint64_t mismatches = 0;
    std::uint64_t too_long = 0;        // payloads too long to judge, not counted as mismatches
    std::deque<PayloadSample> history; // oldest first, at most history_size
    // Between two messages in a row; std::nullopt before the second one.
    std::optional<std::int64_t> last_interval_ms;
    std::optional<std::int64_t> longest_interval_ms;
    // Waits past late_after_ms among those that ended with a message, the wait from the start
    // to the first one included. A wait still going on is not counted here (see is_overdue).
    std::uint64_t late_waits = 0;
};

// Messages on a topic the project does not publish.
struct UnexpectedTopic {
    std::string topic;
    std::uint64_t count = 0;
    std::string last_payload;
    std::int64_t last_ms = 0;
};

// The whole run at a glance, for an exit code.
struct TrafficSummary {
    // Every OnTimer row seen and never late, no payload mismatched and none too long to judge.
    // Rows that publish only on a change or a command need not have been seen; rows that cannot
    // be watched are left out.
    bool ok = true;
    bool all_seen = true; // every row that can be watched has had a message
    std::size_t not_seen = 0, seen = 0, late = 0, mismatched = 0, too_long = 0,
                not_watchable = 0;         // rows in each state
    std::uint64_t unexpected_messages = 0; // on topics the project does not publish
};

// What the converter publishes against what the project expects. Fed with the messages the
// broker client received, in the order they arrived; every wait is measured on the clock given,
// from the monitor's creation. It holds no lock: whoever feeds it and reads it does so from one
// thread (the interface thread, with the client's results handed over to it).
//
// A message goes to the rows whose topic it was sent on. Where several rows share a topic, the
// message counts for each of them whose template it matches, and when it matches none, as a
// mismatch for each of them: the payload alone cannot tell which row sent it. A payload too
// long to judge counts for each of them as such.
class TrafficMonitor {
public:
    static constexpr std::size_t max_unexpected_topics = 100;

    TrafficMonitor(std::vector<ExpectedTopic> expected, Clock& clock);

    void receive(const ReceivedMessage& message);

    const std::vector<RowTraffic>& rows() const { return rows_; }
    // The state of rows()[index] now.
    RowState state(std::size_t index) const;
    // Whether an OnTimer row has been waiting longer than its late_after_ms now.
    bool is_overdue(std::size_t index) const;

    // In the order of their first message; after max_unexpected_topics distinct topics, the
    // messages of further ones are only counted in unexpected_unlisted.
    const std::vector<UnexpectedTopic>& unexpected() const { return unexpected_; }
    std::uint64_t unexpected_unlisted() const { return unexpected_unlisted_; }

    TrafficSummary summary() const;

private:
    void record(RowTraffic& row, const ReceivedMessage& message,
                std::optional<PayloadDifference> difference, bool too_long = false);
    void record_unexpected(const ReceivedMessage& message);

    Clock& clock_;
    std::int64_t start_ms_;
    std::vector<RowTraffic> rows_;
    std::map<std::string, std::vector<std::size_t>, std::less<>> rows_of_topic_;
    std::vector<UnexpectedTopic> unexpected_;
    std::map<std::string, std::size_t, std::less<>> unexpected_index_;
    std::uint64_t unexpected_unlisted_ = 0;
    std::uint64_t unexpected_messages_ = 0;
};

} // namespace corvane::core
