#pragma once

// The connection phases the broker test and the monitor share: the settings looked at, the
// client set up with the converter's identity, credentials and TLS, the connection and the
// broker's answer, and the clean disconnect. Private to src/broker.

#include "broker/tls_context.h"
#include "core/mqtt/broker_test.h"

#include <mosquitto.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::broker::detail {

using Clock = std::chrono::steady_clock;

// What the TLS callbacks saw during one handshake (tls_context.h).
using broker::TlsState;

// What the client's callbacks saw. The phase that listens sets what to do with a subscription's
// answer and with a message.
struct Session {
    std::optional<int> connack;
    bool connection_lost = false;
    int disconnect_code = 0; // libmosquitto's reason; 0 after our own disconnect
    std::function<void(int mid, int count, const int* granted)> subscribed;
    std::function<void(const mosquitto_message&)> message;
    std::uint64_t delivered = 0; // messages and subscription answers received so far
};

// libmosquitto's own start, once per program.
void init_library();

// One turn of libmosquitto's network loop, waiting at most until end (and at most 50 ms).
int loop_once(mosquitto* mosq, Clock::time_point end, int max_packets);
// The same for a client that waits for a stream of packets (messages, subscription answers): a
// turn that delivered one comes back at once. With loop_once's pause after every packet, a
// client would read at most some 200 a second: it would fall ever further behind a converter
// that sends more, and take half a second over the answers to 100 subscriptions.
int listen_once(mosquitto* mosq, const Session& session, Clock::time_point end);

struct MosqFree {
    void operator()(mosquitto* m) const { mosquitto_destroy(m); }
};

// One connection to the broker, phase by phase. The report it is given holds the outcome: a
// phase that returns false has put the reason there.
class Connection {
public:
    Connection(const core::BrokerSettings& settings, Clock::time_point deadline,
               core::BrokerProgress& progress, core::BrokerReport& report)
        : s_(settings), deadline_(deadline), progress_(progress), r_(report) {}

    // The settings looked at, the client made (the will registered only when asked), the
    // connection made and accepted by the broker, by the deadline.
    bool open(bool register_will) {
        return settings_usable() && client_made(register_will) && connected();
    }
    // A clean disconnect, so that the broker does not publish a will: waits up to 200 ms, and
    // not past latest, for the broker to close the connection.
    void disconnect(Clock::time_point latest = Clock::time_point::max());

    mosquitto* client() const { return mosq_.get(); }
    Session& session() { return session_; }

private:
    bool stopped();
    bool bad(std::string detail);
    bool failed(int rc, int error);
    bool settings_usable();
    bool client_made(bool register_will);
    bool connected();

    const core::BrokerSettings& s_;
    const Clock::time_point deadline_;
    core::BrokerProgress& progress_;
    core::BrokerReport& r_;
    // Declared before the client, which may call back into them while it is destroyed.
    Session session_;
    TlsState tls_state_;
    std::unique_ptr<mosquitto, MosqFree> mosq_;
};

} // namespace corvane::broker::detail
