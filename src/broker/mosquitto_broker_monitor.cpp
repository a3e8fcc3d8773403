#include "broker/mosquitto_broker_monitor.h"

#include "broker/mosquitto_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>

namespace corvane::broker {

namespace {

using core::MonitorEnd;
using core::TopicSubscription;
using detail::Clock;

// What the converter's QoS is met with: enough to see each message at least once.
constexpr int subscribe_qos = 1;

core::MonitorMessage handed_over(const mosquitto_message& message) {
    core::MonitorMessage m;
    m.received = Clock::now();
    m.topic = message.topic ? message.topic : "";
    const auto* bytes = static_cast<const char*>(message.payload);
    const auto length = static_cast<std::size_t>(std::max(message.payloadlen, 0));
    m.cut = length > core::MonitorMessage::max_payload;
    if (bytes) m.payload.assign(bytes, std::min(length, core::MonitorMessage::max_payload));
    m.retained = message.retain;
    return m;
}

std::string lost_reason(int rc, int error, int disconnect_code) {
    if (rc == MOSQ_ERR_ERRNO && error != 0) return std::strerror(error);
    if (rc == MOSQ_ERR_SUCCESS) rc = disconnect_code;
    if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_SUCCESS)
        return "the broker closed the connection";
    return mosquitto_strerror(rc);
}

class MonitorSession {
public:
    MonitorSession(const core::MonitorRequest& request, Clock::time_point connect_deadline,
                   core::MonitorSink& sink, core::BrokerProgress& progress)
        : request_(request), s_(own_settings(request.settings)),
          connect_deadline_(connect_deadline), sink_(sink), progress_(progress),
          connection_(s_, connect_deadline, progress, r_.connection) {
        r_.client_id = s_.client_id;
    }

    core::MonitorReport run() {
        if (!connection_.open(false)) {
            r_.end = MonitorEnd::not_connected;
            return std::move(r_);
        }
        detail::Session& session = connection_.session();
        session.message = [this](const mosquitto_message& message) {
            ++r_.messages;
            sink_.message(handed_over(message));
        };
        if (subscribed()) listen();
        session.subscribed = nullptr;
        if (r_.end != MonitorEnd::connection_lost) connection_.disconnect();
        session.message = nullptr;
        return std::move(r_);
    }

private:
    // The converter's connection without what would act on its behalf: no will, no connection
    // message, and an identity of the monitor's own, so the converter's session stays as it is.
    static core::BrokerSettings own_settings(core::BrokerSettings s) {
        s.client_id = core::monitor_client_id(s.client_id, std::random_device()());
        s.clean_session = true;
        s.will = false;
        s.publish_on_connect = false;
        s.subscribe_topic.clear();
        return s;
    }

    // True when the connection is lost or the run cancelled, with that as its end.
    bool stopped(int rc) {
        detail::Session& session = connection_.session();
        if (session.connection_lost || rc != MOSQ_ERR_SUCCESS) {
            r_.end = MonitorEnd::connection_lost;
            r_.lost_detail = lost_reason(rc, errno, session.disconnect_code);
            return true;
        }
        if (progress_.cancel) {
            r_.end = MonitorEnd::cancelled;
            return true;
        }
        return false;
    }

    // Subscribes to every topic and waits for the broker's answers, at most until the
    // connection's deadline; then tells the sink.
    bool subscribed() {
        mosquitto* mosq = connection_.client();
        std::map<int, std::size_t> pending; // message id to subscription
        r_.subscriptions.reserve(request_.topics.size());
        for (const std::string& topic : request_.topics) {
            TopicSubscription& sub = r_.subscriptions.emplace_back();
            sub.topic = topic;
            int mid = 0;
            const int rc = mosquitto_subscribe(mosq, &mid, topic.c_str(), subscribe_qos);
            if (rc == MOSQ_ERR_SUCCESS)
                pending[mid] = r_.subscriptions.size() - 1;
            else if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST)
                return !stopped(rc);
            else
                sub.state = TopicSubscription::State::invalid;
        }
        connection_.session().subscribed = [&](int mid, int count, const int* granted) {
            const auto found = pending.find(mid);
            if (found == pending.end()) return;
            r_.subscriptions[found->second].state = count > 0 && granted[0] < 0x80
                                                        ? TopicSubscription::State::granted
                                                        : TopicSubscription::State::refused;
            pending.erase(found);
        };
        while (!pending.empty() && Clock::now() < connect_deadline_) {
            errno = 0;
            const int rc = detail::listen_once(mosq, connection_.session(), connect_deadline_);
            if (stopped(rc)) return false;
        }
        // An answer after this is not waited for; the subscription stays "no answer".
        connection_.session().subscribed = nullptr;
        sink_.listening(r_);
        return true;
    }

    void listen() {
        mosquitto* mosq = connection_.client();
        progress_.stage = core::BrokerStage::listening;
        const auto end =
            request_.listen ? Clock::now() + *request_.listen : Clock::time_point::max();
        for (;;) {
            if (progress_.cancel) {
                r_.end = MonitorEnd::cancelled;
                return;
            }
            if (Clock::now() >= end) {
                r_.end = MonitorEnd::time_up;
                return;
            }
            errno = 0;
            const int rc = detail::listen_once(mosq, connection_.session(), end);
            if (stopped(rc)) return;
        }
    }

    const core::MonitorRequest& request_;
    const core::BrokerSettings s_;
    const Clock::time_point connect_deadline_;
    core::MonitorSink& sink_;
    core::BrokerProgress& progress_;
    core::MonitorReport r_;
    detail::Connection connection_;
};

} // namespace

MosquittoBrokerMonitor::MosquittoBrokerMonitor() {
    detail::init_library();
}

core::MonitorReport MosquittoBrokerMonitor::run(const core::MonitorRequest& request,
                                                Clock::time_point connect_deadline,
                                                core::MonitorSink& sink,
                                                core::BrokerProgress& progress) {
    return MonitorSession(request, connect_deadline, sink, progress).run();
}

} // namespace corvane::broker
