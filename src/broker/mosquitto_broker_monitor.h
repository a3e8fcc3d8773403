#pragma once

#include "core/monitor/monitor_run.h"

namespace corvane::broker {

// The publish monitor over libmosquitto: connects as the broker test does (MQTT 3.1.1, the
// converter's credentials, keep-alive and TLS, the texts held in memory), but with its own
// client ID and a clean session, without a will and without the connection message. It
// subscribes to each topic at QoS 1 and hands over every message with its payload whole, up
// to MonitorMessage::max_payload. It never publishes. Nothing is logged.
class MosquittoBrokerMonitor final : public core::BrokerMonitor {
public:
    MosquittoBrokerMonitor();
    core::MonitorReport run(const core::MonitorRequest& request,
                            std::chrono::steady_clock::time_point connect_deadline,
                            core::MonitorSink& sink, core::BrokerProgress& progress) override;
};

} // namespace corvane::broker
