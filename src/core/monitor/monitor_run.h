#pragma once

#include "core/common/clock.h"
#include "core/monitor/expected_traffic.h"
#include "core/monitor/traffic_monitor.h"
#include "core/mqtt/broker_test.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// A message as the monitor's client received it, before it meets the project's rows.
struct MonitorMessage {
    // A payload is handed over whole up to this size; a longer one is cut there and marked. The
    // converter's payloads are a few hundred bytes; anything near this is a fault by itself.
    static constexpr std::size_t max_payload = 256 * 1024;

    std::string topic;
    std::string payload;
    bool retained = false; // kept by the broker from before the subscription, not sent now
    bool cut = false;      // longer than max_payload
    std::chrono::steady_clock::time_point received;
};

// The message on the caller's clock, for a TrafficMonitor that runs on it: the time it arrived
// is now, less the time it waited in the queue.
ReceivedMessage on_clock(const MonitorMessage& message, Clock& clock);

// How a topic's subscription went.
struct TopicSubscription {
    enum class State {
        granted,
        refused,   // the broker refused it (not allowed for this user, or not a valid filter)
        invalid,   // not sent: the client refuses the text as a topic (empty, not UTF-8, ...)
        no_answer, // the broker did not answer in time
    };
    std::string topic;
    State state = State::no_answer;
};

std::string_view subscription_state_name(TopicSubscription::State state);

// Why a monitor run ended.
enum class MonitorEnd {
    not_connected,   // the connection failed: BrokerReport::outcome says why
    cancelled,       // the caller ended it
    time_up,         // the listening time given in the request is over
    connection_lost, // the broker closed the connection, or the network failed
};

std::string_view monitor_end_name(MonitorEnd end);

struct MonitorReport {
    // The connection as the broker test reports it: outcome, detail, protocol, certificate.
    BrokerReport connection;
    std::string client_id; // the monitor's own client ID
    MonitorEnd end = MonitorEnd::not_connected;
    std::string lost_detail; // with connection_lost: what the client saw
    std::vector<TopicSubscription> subscriptions;
    std::uint64_t messages = 0; // handed over, dropped ones included
    std::uint64_t dropped = 0;  // left out while the caller's queue was full
};

struct MonitorRequest {
    // The converter's connection: host, port, credentials, keep-alive and TLS. The will and
    // the connection message are never used; the client connects with monitor_client_id of the
    // converter's ID and a clean session, so the converter's own session is left alone.
    BrokerSettings settings;
    std::vector<std::string> topics;                  // subscribed each as it is, at QoS 1
    std::chrono::milliseconds connect_timeout{10000}; // to connect and have the subscriptions
    // How long to listen once subscribed; std::nullopt: until cancelled or the connection ends.
    std::optional<std::chrono::milliseconds> listen;
};

// The client ID the monitor connects with: the converter's, with "-monitor-" and a number of the
// run after it ("corvane-monitor-..." when it has none). With the converter's own ID the broker
// would end the converter's connection when the monitor's arrived, and the other way round.
std::string monitor_client_id(const std::string& converter_id, std::uint32_t run_number);

// What a watch of a project's published rows subscribes to, and the rows it cannot watch. Every
// front-end subscribes to these topics and no others.
struct WatchPlan {
    // The distinct topics of the watchable rows, in row order, each once. A topic holding "+"
    // or "#" is subscribed as it stands: whatever the broker sends for it on another topic is
    // then listed apart as a topic the project does not publish.
    std::vector<std::string> topics;
    // The rows that are not ExpectedTopic::watchable, by index into the rows. They are left
    // out of the subscriptions, so the watch of the others goes on.
    std::vector<std::size_t> not_watchable;
};

WatchPlan watch_plan(const std::vector<ExpectedTopic>& rows);

// A watch long enough to see every OnTimer row at least twice: twice the longest period plus
// 5 s, at most max_watch_ms; 5 s when no row has a timer.
inline constexpr std::int64_t max_watch_ms = 600'000;
std::int64_t default_watch_ms(const std::vector<ExpectedTopic>& rows);

// What a running monitor hands over, on the client's thread.
class MonitorSink {
public:
    virtual ~MonitorSink() = default;
    // Connected, and the subscriptions are answered (or the time for them is up): the report as
    // it stands then. Messages may come from now on.
    virtual void listening(const MonitorReport& so_far) = 0;
    virtual void message(MonitorMessage message) = 0;
};

// An MQTT client that watches topics: it connects, subscribes, and hands every message to the
// sink until the listening time is over, progress.cancel is set or the connection is lost. It
// never publishes. run() blocks; it returns by connect_deadline when it cannot connect.
class BrokerMonitor {
public:
    virtual ~BrokerMonitor() = default;
    virtual MonitorReport run(const MonitorRequest& request,
                              std::chrono::steady_clock::time_point connect_deadline,
                              MonitorSink& sink, BrokerProgress& progress) = 0;
};

// A monitor on its own thread, the way BrokerTestRun runs a test: the caller takes the messages
// from a queue, on its own thread, and may cancel at any time. The caller is never held past
// the connection timeout while it waits for the subscriptions, nor long after a cancel: a
// client that does not return is left to finish on its own.
class MonitorRun {
public:
    // Messages waiting beyond this are dropped and counted, so a caller that stops taking them
    // cannot make the queue grow without end.
    static constexpr std::size_t max_queued = 10000;

    MonitorRun(std::shared_ptr<BrokerMonitor> client, MonitorRequest request);
    ~MonitorRun(); // cancels a run still going, without waiting for it
    MonitorRun(const MonitorRun&) = delete;
    MonitorRun& operator=(const MonitorRun&) = delete;

    void cancel();
    // Waits up to the given time until the subscriptions are answered or the run is over; true
    // when listening.
    bool wait_listening(std::chrono::milliseconds time);
    bool listening() const;
    // The report as it stood when listening began (connection, client ID, subscriptions);
    // std::nullopt before.
    std::optional<MonitorReport> connected() const;
    // Waits up to the given time for a message or the end of the run, and hands over every
    // message received since the last call, oldest first.
    std::vector<MonitorMessage> take(std::chrono::milliseconds time);
    // Whether the run is over (its report is ready; messages may still wait to be taken).
    bool finished() const;
    // Waits for the report: at most the connection timeout while not listening, and a few
    // seconds past a cancel or past the listening time. A run without a listening time that is
    // not cancelled ends only when its connection does.
    MonitorReport wait();
    BrokerStage stage() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::chrono::steady_clock::time_point connect_end_;
};

} // namespace corvane::core
