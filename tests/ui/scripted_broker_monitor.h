#pragma once

#include "core/monitor/monitor_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace corvane::test {

// Stands in for the monitor's MQTT client: it connects at once (or fails as told, or loses the
// connection before the subscriptions are answered), grants every subscription, hands over the
// messages the test sends, and ends when cancelled, when the test cuts the connection, or, when
// told to hang, only once released, as a client held up by the system would.
class ScriptedBrokerMonitor final : public core::BrokerMonitor {
public:
    // Set before the run starts.
    std::optional<core::BrokerOutcome> fail_with; // the connection fails so
    std::optional<std::string> lost_at_subscribe; // connected, then lost with this detail
    bool hang = false;                            // ignores the cancel until released

    std::atomic<bool> saw_cancel{false};
    std::atomic<bool> returned{false};

    core::MonitorReport run(const core::MonitorRequest& request,
                            std::chrono::steady_clock::time_point, core::MonitorSink& sink,
                            core::BrokerProgress& progress) override {
        {
            const std::lock_guard lock(mutex_);
            request_ = request;
        }
        core::MonitorReport r;
        r.client_id = core::monitor_client_id(request.settings.client_id, 7);
        if (fail_with) {
            r.connection.outcome = *fail_with;
            r.end = core::MonitorEnd::not_connected;
            returned = true;
            return r;
        }
        r.connection.outcome = core::BrokerOutcome::connected;
        r.connection.protocol = "MQTT 3.1.1";
        if (lost_at_subscribe) {
            r.end = core::MonitorEnd::connection_lost;
            r.lost_detail = *lost_at_subscribe;
            returned = true;
            return r;
        }
        for (const std::string& topic : request.topics)
            r.subscriptions.push_back({topic, core::TopicSubscription::State::granted});
        sink.listening(r);
        std::unique_lock lock(mutex_);
        for (;;) {
            // The run's cancel comes without a signal here, so it is looked at every turn.
            woken_.wait_for(lock, std::chrono::milliseconds(2));
            while (!pending_.empty()) {
                sink.message(std::move(pending_.front()));
                pending_.pop_front();
            }
            if (progress.cancel) saw_cancel = true;
            if (released_ || lost_ || (progress.cancel && !hang)) break;
        }
        if (lost_) {
            r.end = core::MonitorEnd::connection_lost;
            r.lost_detail = *lost_;
        } else {
            r.end = progress.cancel ? core::MonitorEnd::cancelled : core::MonitorEnd::time_up;
        }
        returned = true;
        return r;
    }

    // cut: the payload is the beginning of a longer one, as the client hands such a one over.
    void send(std::string topic, std::string payload, bool retained = false, bool cut = false) {
        const std::lock_guard lock(mutex_);
        pending_.push_back({std::move(topic), std::move(payload), retained, cut,
                            std::chrono::steady_clock::now()});
        woken_.notify_all();
    }
    // Whether every message sent has been handed over.
    bool delivered() {
        const std::lock_guard lock(mutex_);
        return pending_.empty();
    }
    void cut(std::string detail) {
        const std::lock_guard lock(mutex_);
        lost_ = std::move(detail);
        woken_.notify_all();
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        woken_.notify_all();
    }
    core::MonitorRequest request() {
        const std::lock_guard lock(mutex_);
        return request_;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::deque<core::MonitorMessage> pending_;
    std::optional<std::string> lost_;
    bool released_ = false;
    core::MonitorRequest request_;
};

} // namespace corvane::test
