#include "core/monitor/monitor_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace corvane::core {

using SteadyClock = std::chrono::steady_clock;

ReceivedMessage on_clock(const MonitorMessage& message, Clock& clock) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() -
                                                                              message.received);
    return {message.topic, message.payload,
            clock.now_ms() - std::max<std::int64_t>(0, waited.count()), message.cut};
}

std::string_view subscription_state_name(TopicSubscription::State state) {
    using S = TopicSubscription::State;
    switch (state) {
    case S::granted:
        return "granted";
    case S::refused:
        return "refused";
    case S::invalid:
        return "invalid";
    case S::no_answer:
        return "no_answer";
    }
    return "unknown";
}

std::string_view monitor_end_name(MonitorEnd end) {
    switch (end) {
    case MonitorEnd::not_connected:
        return "not_connected";
    case MonitorEnd::cancelled:
        return "cancelled";
    case MonitorEnd::time_up:
        return "time_up";
    case MonitorEnd::connection_lost:
        return "connection_lost";
    }
    return "unknown";
}

std::string monitor_client_id(const std::string& converter_id, std::uint32_t run_number) {
    char number[16];
    std::snprintf(number, sizeof number, "%06x", run_number & 0xffffffu);
    return (converter_id.empty() ? std::string("corvane") : converter_id) + "-monitor-" + number;
}

WatchPlan watch_plan(const std::vector<ExpectedTopic>& rows) {
    WatchPlan plan;
    std::set<std::string, std::less<>> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].watchable())
            plan.not_watchable.push_back(i);
        else if (seen.insert(rows[i].topic).second)
            plan.topics.push_back(rows[i].topic);
    }
    return plan;
}

std::int64_t default_watch_ms(const std::vector<ExpectedTopic>& rows) {
    std::int64_t longest = -1;
    for (const ExpectedTopic& row : rows)
        if (row.on_timer) longest = std::max<std::int64_t>(longest, row.period_ms);
    if (longest < 0) return 5000;
    return std::min(2 * longest + 5000, max_watch_ms);
}

// --- the run on its own thread -------------------------------------------------------------

namespace {

// How long a caller waits for a client that should be finishing (after a cancel, or after its
// listening time) before it reports the run as over without it.
constexpr auto finishing_grace = std::chrono::seconds(3);

} // namespace

struct MonitorRun::State final : MonitorSink {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<MonitorMessage> queue;
    std::uint64_t dropped = 0;
    std::optional<MonitorReport> connected; // as it stood when listening began
    std::optional<SteadyClock::time_point> listening_since, cancelled_at;
    std::optional<std::chrono::milliseconds> listen;
    std::optional<MonitorReport> report;
    BrokerProgress progress;

    void listening(const MonitorReport& so_far) override {
        const std::lock_guard lock(mutex);
        connected = so_far;
        listening_since = SteadyClock::now();
        changed.notify_all();
    }

    void message(MonitorMessage m) override {
        const std::lock_guard lock(mutex);
        if (queue.size() >= max_queued)
            ++dropped;
        else
            queue.push_back(std::move(m));
        changed.notify_all();
    }

    void finish(MonitorReport r) {
        const std::lock_guard lock(mutex);
        if (report) return;
        r.dropped = dropped;
        report = std::move(r);
        changed.notify_all();
    }

    // When the caller stops waiting for the client; std::nullopt while it may take its time.
    std::optional<SteadyClock::time_point> give_up_at(SteadyClock::time_point connect_end) const {
        if (!connected) return connect_end;
        if (cancelled_at) return *cancelled_at + finishing_grace;
        if (listen) return *listening_since + *listen + finishing_grace;
        return std::nullopt;
    }

    // Ends a run whose client overran: the caller is not held for it.
    void give_up_if_due(SteadyClock::time_point connect_end) {
        if (report) return;
        const auto at = give_up_at(connect_end);
        if (!at || SteadyClock::now() < *at) return;
        progress.cancel = true;
        MonitorReport r;
        if (!connected) {
            r.connection.outcome = BrokerOutcome::timed_out;
            r.end = MonitorEnd::not_connected;
        } else {
            r = *connected;
            r.end = cancelled_at ? MonitorEnd::cancelled : MonitorEnd::time_up;
        }
        r.dropped = dropped;
        report = std::move(r);
        changed.notify_all();
    }

    // Waits until ready() holds, the given time is over, or the client is given up on.
    template <typename Ready>
    void wait_until(std::unique_lock<std::mutex>& lock, SteadyClock::time_point until,
                    SteadyClock::time_point connect_end, const Ready& ready) {
        for (;;) {
            give_up_if_due(connect_end);
            if (ready() || report || SteadyClock::now() >= until) return;
            auto next = until;
            if (const auto at = give_up_at(connect_end)) next = std::min(next, *at);
            if (next == SteadyClock::time_point::max())
                changed.wait(lock);
            else
                changed.wait_until(lock, next);
        }
    }
};

MonitorRun::MonitorRun(std::shared_ptr<BrokerMonitor> client, MonitorRequest request)
    : state_(std::make_shared<State>()) {
    const auto start = SteadyClock::now();
    connect_end_ = start + request.connect_timeout;
    state_->listen = request.listen;
    // The client gives up a little before the caller does, so its own report is the one seen.
    const auto margin = std::min(std::chrono::milliseconds(200), request.connect_timeout / 10);
    const auto connect_deadline = connect_end_ - margin;
    // The thread owns what it uses: it may outlive this object when the client overruns.
    std::thread([state = state_, client = std::move(client), request = std::move(request),
                 connect_deadline] {
        state->finish(client->run(request, connect_deadline, *state, state->progress));
    }).detach();
}

MonitorRun::~MonitorRun() {
    state_->progress.cancel = true;
}

void MonitorRun::cancel() {
    state_->progress.cancel = true;
    const std::lock_guard lock(state_->mutex);
    if (!state_->cancelled_at) state_->cancelled_at = SteadyClock::now();
    state_->changed.notify_all();
}

bool MonitorRun::wait_listening(std::chrono::milliseconds time) {
    std::unique_lock lock(state_->mutex);
    state_->wait_until(lock, SteadyClock::now() + time, connect_end_,
                       [this] { return state_->connected.has_value(); });
    return state_->connected.has_value();
}

bool MonitorRun::listening() const {
    const std::lock_guard lock(state_->mutex);
    return state_->connected.has_value();
}

std::optional<MonitorReport> MonitorRun::connected() const {
    const std::lock_guard lock(state_->mutex);
    return state_->connected;
}

std::vector<MonitorMessage> MonitorRun::take(std::chrono::milliseconds time) {
    std::unique_lock lock(state_->mutex);
    state_->wait_until(lock, SteadyClock::now() + time, connect_end_,
                       [this] { return !state_->queue.empty(); });
    std::vector<MonitorMessage> messages(std::make_move_iterator(state_->queue.begin()),
                                         std::make_move_iterator(state_->queue.end()));
    state_->queue.clear();
    return messages;
}

bool MonitorRun::finished() const {
    const std::lock_guard lock(state_->mutex);
    state_->give_up_if_due(connect_end_);
    return state_->report.has_value();
}

MonitorReport MonitorRun::wait() {
    std::unique_lock lock(state_->mutex);
    state_->wait_until(lock, SteadyClock::time_point::max(), connect_end_, [] { return false; });
    return *state_->report;
}

BrokerStage MonitorRun::stage() const {
    return state_->progress.stage.load();
}

} // namespace corvane::core
