#pragma once

#include "core/mqtt/broker_test.h"

namespace corvane::broker {

// The broker test over libmosquitto: connects as the converter would (MQTT 3.1.1, the same
// client ID, credentials, keep-alive, clean session and TLS), classifies the answer, and on
// request publishes the connection message and listens to the subscribe topic. Nothing is
// logged; passwords and keys stay in memory.
class MosquittoBrokerClient final : public core::BrokerClient {
public:
    MosquittoBrokerClient();
    core::BrokerReport run(const core::BrokerTestRequest& request,
                           std::chrono::steady_clock::time_point deadline,
                           core::BrokerProgress& progress) override;
};

} // namespace corvane::broker
