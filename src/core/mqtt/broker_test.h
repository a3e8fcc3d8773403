#pragma once

#include "core/common/text_table.h"
#include "core/commsettings/pargen_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The broker connection the converter makes, read from the settings the way the compiler reads
// them (a port that is not a number is 1883, flags are on when not 0).
struct BrokerSettings {
    std::string host;
    int port = 1883;
    std::string client_id;
    std::string username;
    std::string password;
    int keep_alive = 0;
    bool clean_session = false;

    bool will = false;
    std::string will_topic;
    std::string will_message;
    int will_qos = 0;
    bool will_retained = false;

    bool publish_on_connect = false;
    std::string connection_topic;
    std::string connection_message;
    bool connection_retained = false;

    bool tls = false;
    bool tls_server_auth = false;
    std::string server_certificate; // PEM text: the CA, or the server's own certificate
    bool tls_client_auth = false;
    std::string client_certificate; // PEM text
    std::string client_key;         // PEM text
    std::string client_key_password;

    std::string subscribe_topic; // empty: nothing to subscribe to
    int subscribe_qos = 0;
};

// The settings of the communication window (or of ParGen.xml), as the converter takes them.
BrokerSettings broker_settings(const ParGenModel& settings);

// Adds the project's subscribe topic from MQTT_Set_Topic.xml; a missing or unreadable file
// leaves it empty.
void add_subscription(BrokerSettings& settings, const std::filesystem::path& topic_file);

// What the test found, one outcome the installer can act on.
enum class BrokerOutcome {
    connected,
    host_not_found,
    refused,            // nothing listens on that port
    timed_out,          // no answer within the time allowed
    tls_untrusted,      // the broker's certificate is not signed by the Server Certificate
    tls_name_mismatch,  // the certificate is for another host name
    tls_expired,        // the broker's certificate has expired
    tls_failed,         // any other TLS failure, e.g. a client certificate the broker wants
    not_authorised,     // bad user name or password, or not allowed
    client_id_rejected, // the broker refuses the client ID
    protocol_refused,   // the broker does not speak MQTT 3.1.1
    server_unavailable, // the broker answers but is not serving
    bad_settings,       // the settings cannot be used: no server, a certificate or key unreadable
    network_error,      // another network failure (no route, reset)
    cancelled,
};

// The outcome's stable name, for --json and scripts: "connected", "host_not_found", ...
std::string_view outcome_name(BrokerOutcome outcome);

// A message that arrived on the subscribe topic.
struct BrokerMessage {
    std::string topic;
    std::string payload; // at most the first 200 bytes
    bool retained = false;
};

struct BrokerReport {
    BrokerOutcome outcome = BrokerOutcome::timed_out;
    std::string detail;   // the technical reason, never a password or a key
    std::string protocol; // the protocol the broker accepted, when connected
    // Connected over TLS without server authentication: whoever answered was accepted, as the
    // converter will accept it.
    bool certificate_unchecked = false;

    // The optional publish and subscribe step.
    bool publish_step = false;
    bool will_registered = false;
    bool connection_published = false; // the connection topic was published
    enum class Subscription { no_topic, granted, refused, no_answer };
    Subscription subscription = Subscription::no_topic;
    std::vector<BrokerMessage> received;
};

// How far a running test has come.
enum class BrokerStage { starting, connecting, publishing, listening, finishing };

// What the caller asks for.
struct BrokerTestRequest {
    BrokerSettings settings;
    std::chrono::milliseconds timeout{10000};
    bool publish = false; // publish and subscribe after connecting
    std::chrono::milliseconds listen{2000};
};

// Shared between a running test and whoever waits for it.
struct BrokerProgress {
    std::atomic<bool> cancel{false};
    std::atomic<BrokerStage> stage{BrokerStage::starting};
};

// An MQTT client that runs one test. run() blocks; it returns by the deadline and soon after
// progress.cancel is set, except where the system holds it (a slow name lookup).
class BrokerClient {
public:
    virtual ~BrokerClient() = default;
    virtual BrokerReport run(const BrokerTestRequest& request,
                             std::chrono::steady_clock::time_point deadline,
                             BrokerProgress& progress) = 0;
};

// A test on its own thread. Whoever waits is never held past the timeout: a client that does
// not return in time is left to finish on its own and the test counts as timed out.
class BrokerTestRun {
public:
    BrokerTestRun(std::shared_ptr<BrokerClient> client, BrokerTestRequest request);
    ~BrokerTestRun(); // cancels a test still running, without waiting for it
    BrokerTestRun(const BrokerTestRun&) = delete;
    BrokerTestRun& operator=(const BrokerTestRun&) = delete;

    void cancel();
    // Waits up to the given time; true once the report is ready.
    bool wait_for(std::chrono::milliseconds time);
    // Waits for the report: the client's, or cancelled, or timed out.
    BrokerReport wait();
    bool finished();
    BrokerStage stage() const;
    // Time since the start, and the time allowed.
    std::chrono::milliseconds elapsed() const;
    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::milliseconds timeout_;
};

// The report as one line for the installer, from the text table.
std::string broker_report_line(const BrokerReport& report, const TextTable& texts);
// The publish and subscribe step as lines; empty when the step did not run.
std::vector<std::string> broker_publish_lines(const BrokerReport& report, const TextTable& texts);

} // namespace corvane::core
