#include "broker/mosquitto_broker_client.h"

#include "broker/mosquitto_connection.h"

#include <algorithm>

namespace corvane::broker {

namespace {

using core::BrokerOutcome;
using core::BrokerReport;
using detail::Clock;
using detail::loop_once;

// Together with max_payload this bounds the payload text kept from a busy topic to 50 * 200 =
// 10,000 bytes; topics are kept whole.
constexpr std::size_t max_messages = 50;
constexpr std::size_t max_payload = 200;

// One broker test: the connection's phases, then the publish step, and the clean disconnect.
class TestRun {
public:
    TestRun(const core::BrokerTestRequest& request, Clock::time_point deadline,
            core::BrokerProgress& progress)
        : request_(request), s_(request.settings), deadline_(deadline), progress_(progress),
          connection_(request.settings, deadline, progress, r_) {}

    BrokerReport run() {
        // The will is registered only when the installer asked to publish: a test that ends
        // without a clean disconnect would make the broker publish it on the converter's behalf.
        if (connection_.open(request_.publish)) {
            if (request_.publish) publish_and_listen();
            connection_.disconnect(deadline_ + std::chrono::milliseconds(150));
            if (progress_.cancel) r_.outcome = BrokerOutcome::cancelled;
        }
        return std::move(r_);
    }

private:
    // Subscribes, publishes the connection message and listens for what comes back.
    void publish_and_listen() {
        mosquitto* mosq = connection_.client();
        detail::Session& session = connection_.session();
        int subscribe_mid = -1;
        std::optional<int> granted_qos;
        session.subscribed = [&](int mid, int count, const int* granted) {
            if (mid == subscribe_mid && count > 0) granted_qos = granted[0];
        };
        session.message = [this](const mosquitto_message& message) { keep(message); };

        r_.publish_step = true;
        progress_.stage = core::BrokerStage::publishing;
        using Sub = BrokerReport::Subscription;
        // Subscribe first, so that a connection message on a subscribed topic comes back and
        // shows the round trip.
        if (!s_.subscribe_topic.empty()) {
            r_.subscription =
                mosquitto_subscribe(mosq, &subscribe_mid, s_.subscribe_topic.c_str(),
                                    std::clamp(s_.subscribe_qos, 0, 2)) == MOSQ_ERR_SUCCESS
                    ? Sub::no_answer
                    : Sub::refused;
            const auto suback_end = std::min(Clock::now() + request_.listen, deadline_);
            while (r_.subscription == Sub::no_answer && !granted_qos && Clock::now() < suback_end &&
                   !progress_.cancel && !session.connection_lost)
                if (loop_once(mosq, suback_end, 1) != MOSQ_ERR_SUCCESS) break;
        }
        if (s_.publish_on_connect && !s_.connection_topic.empty())
            r_.connection_published =
                mosquitto_publish(mosq, nullptr, s_.connection_topic.c_str(),
                                  static_cast<int>(s_.connection_message.size()),
                                  s_.connection_message.data(), 0,
                                  s_.connection_retained) == MOSQ_ERR_SUCCESS;
        progress_.stage = core::BrokerStage::listening;
        const auto listen_end = std::min(Clock::now() + request_.listen, deadline_);
        while (Clock::now() < listen_end && !progress_.cancel && !session.connection_lost) {
            if (loop_once(mosq, listen_end, 10) != MOSQ_ERR_SUCCESS) break;
        }
        if (r_.subscription == Sub::no_answer && granted_qos)
            r_.subscription = *granted_qos < 0x80 ? Sub::granted : Sub::refused;
        session.subscribed = nullptr;
        session.message = nullptr;
    }

    // The first messages, each cut short and with control characters made visible, for a line
    // of the report.
    void keep(const mosquitto_message& message) {
        if (r_.received.size() >= max_messages) return;
        core::BrokerMessage m;
        m.topic = message.topic ? message.topic : "";
        const auto* bytes = static_cast<const char*>(message.payload);
        const std::size_t length =
            std::min(static_cast<std::size_t>(std::max(message.payloadlen, 0)), max_payload);
        m.payload.assign(bytes ? bytes : "", bytes ? length : 0);
        for (char& c : m.payload)
            if (static_cast<unsigned char>(c) < 0x20) c = '.';
        m.retained = message.retain;
        r_.received.push_back(std::move(m));
    }

    const core::BrokerTestRequest& request_;
    const core::BrokerSettings& s_;
    const Clock::time_point deadline_;
    core::BrokerProgress& progress_;
    BrokerReport r_;
    detail::Connection connection_;
};

} // namespace

MosquittoBrokerClient::MosquittoBrokerClient() {
    detail::init_library();
}

BrokerReport MosquittoBrokerClient::run(const core::BrokerTestRequest& request,
                                        Clock::time_point deadline,
                                        core::BrokerProgress& progress) {
    return TestRun(request, deadline, progress).run();
}

} // namespace corvane::broker
