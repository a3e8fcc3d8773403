/*
 * Tries a broker connection with the settings as the image compiler reads them, and puts the
 * result into words. broker_settings and add_subscription gather the input, and BrokerTestRun
 * hands it to a client on a detached thread. The two sides share a State, where the first of the
 * client's report, a cancel or the timeout settles the result and later ones are dropped. The
 * functions at the end turn that report into lines of text.
 */
#include "core/mqtt/broker_test.h"

#include "core/common/number_parser.h"
#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/image/mqtt_image.h"
#include "core/mqtt/mqtt_topics.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace corvane::core {

BrokerSettings broker_settings(const ParGenModel& settings) {
    // The compiler's own reading, so the test connects as the converter will.
    const Result<xml::Document> doc = xml::Document::parse(settings.to_xml(), "ParGen.xml");
    // If the XML does not parse, m keeps the values it was constructed with, and those are copied
    // below.
    TMQTT m;
    if (doc) m.apply_mqtt_settings(doc->root());

    BrokerSettings s;
    s.host = m.Server_Address;
    s.port = m.Server_Port;
    s.client_id = m.Connect_Data.ClientID.CString;
    s.username = m.Connect_Data.Username.CString;
    s.password = m.Connect_Data.Password.CString;
    s.keep_alive = m.Connect_Data.KeepAliveInterval;
    s.clean_session = m.Connect_Data.CleanSession != 0;
    s.will = m.Connect_Data.WillFlag != 0;
    s.will_topic = m.Connect_Data.Will.TopicName.CString;
    s.will_message = m.Connect_Data.Will.WillMessage.CString;
    s.will_qos = m.Connect_Data.Will.QoS;
    s.will_retained = m.Connect_Data.Will.Retained != 0;
    s.publish_on_connect = m.onconnectFlag != 0;
    s.connection_topic = m.onconnect.topicName.CString;
    s.connection_message = m.onconnect.conn_message.CString;
    s.connection_retained = m.onconnect.reteined != 0;
    s.tls = m.TLS_Flag != 0;
    s.tls_server_auth = m.TLS_Server_Authentication != 0;
    s.server_certificate = m.TLS_Server_Cert;
    s.tls_client_auth = m.TLS_Client_Authentication != 0;
    s.client_certificate = m.TLS_Client_Cert;
    s.client_key = m.TLS_Client_Key;
    s.client_key_password = m.TLS_Client_Key_Pass;
    return s;
}

// Takes the topic and QoS from row 1 of the subscription table. A file that does not load or a
// blank topic leaves the settings as they were.
void add_subscription(BrokerSettings& settings, const std::filesystem::path& topic_file) {
    MqttTopics topics;
    if (!topics.load(topic_file)) return;
    const Grid& sub = topics.subscribe();
    std::string topic = sub.text(1, sub_col::Topic);
    // Trimming serves this test alone; the topic that is stored keeps its outer spaces.
    if (trim(topic).empty()) return;
    // The compiler drops line breaks from a topic; so does the test.
    std::erase_if(topic, [](char c) { return c == '\r' || c == '\n'; });
    settings.subscribe_topic = topic;
    settings.subscribe_qos = parse_int(sub.text(1, sub_col::QoS)).value_or(0);
}

std::string_view outcome_name(BrokerOutcome outcome) {
    // Without a default label, a compiler that checks enum switches can report a missing outcome.
    // The return at the end covers a value outside the enumeration.
    switch (outcome) {
    case BrokerOutcome::connected:
        return "connected";
    case BrokerOutcome::host_not_found:
        return "host_not_found";
    case BrokerOutcome::refused:
        return "refused";
    case BrokerOutcome::timed_out:
        return "timed_out";
    case BrokerOutcome::tls_untrusted:
        return "tls_untrusted";
    case BrokerOutcome::tls_name_mismatch:
        return "tls_name_mismatch";
    case BrokerOutcome::tls_expired:
        return "tls_expired";
    case BrokerOutcome::tls_failed:
        return "tls_failed";
    case BrokerOutcome::not_authorised:
        return "not_authorised";
    case BrokerOutcome::client_id_rejected:
        return "client_id_rejected";
    case BrokerOutcome::protocol_refused:
        return "protocol_refused";
    case BrokerOutcome::server_unavailable:
        return "server_unavailable";
    case BrokerOutcome::bad_settings:
        return "bad_settings";
    case BrokerOutcome::network_error:
        return "network_error";
    case BrokerOutcome::cancelled:
        return "cancelled";
    }
    return "unknown";
}

// --- the run on its own thread -------------------------------------------------------------

struct BrokerTestRun::State {
    // Guards report, which is written once: each writer first checks that it is still empty.
    // progress stays outside the lock, since the client holds a reference to it for the whole run.
    std::mutex mutex;
    std::condition_variable done;
    std::optional<BrokerReport> report;
    BrokerProgress progress;
};

// The time runs from construction, not from the first wait. timeout_ is copied out before the
// request moves into the thread.
BrokerTestRun::BrokerTestRun(std::shared_ptr<BrokerClient> client, BrokerTestRequest request)
    : state_(std::make_shared<State>()), start_(std::chrono::steady_clock::now()),
      timeout_(request.timeout) {
    // The client stops a little before the end, so that a clean disconnect fits in the time.
    const auto margin = std::min(std::chrono::milliseconds(200), timeout_ / 10);
    // A timeout of 10 s gives the client 9.8 s, and one of 1 s gives it 0.9 s. wait_for still
    // counts the full timeout.
    const auto deadline = start_ + timeout_ - margin;
    // The thread owns what it uses: it may outlive this object when the client overruns.
    std::thread([state = state_, client = std::move(client), request = std::move(request),
                 deadline] {
        // The client runs without the mutex, so cancel and wait_for can take it while the client
        // blocks.
        BrokerReport report = client->run(request, deadline, state->progress);
        const std::lock_guard lock(state->mutex);
        // A cancel or timeout may have filled the report already; the client's late result is then
        // discarded.
        if (!state->report) state->report = std::move(report);
        state->done.notify_all();
    }).detach();
}

BrokerTestRun::~BrokerTestRun() {
    // The thread is not joined, so destruction does not wait for the client. The flag asks it to
    // stop, and its own share of the state keeps that alive until it returns.
    state_->progress.cancel = true;
}

void BrokerTestRun::cancel() {
    state_->progress.cancel = true;
    const std::lock_guard lock(state_->mutex);
    // The report is filled here rather than by the client, so a waiter wakes at once even if the
    // client is slow to see the flag. A result that came first is kept.
    if (!state_->report) {
        BrokerReport r;
        r.outcome = BrokerOutcome::cancelled;
        state_->report = std::move(r);
    }
    state_->done.notify_all();
}

// Returns true once a report exists, and creates a timed_out one itself when the whole time is up.
// With a timeout of 10 s, a call at 9.5 s for 2 s waits until 10 s and then returns true.
bool BrokerTestRun::wait_for(std::chrono::milliseconds time) {
    const auto hard_end = start_ + timeout_;
    const auto until = std::min(std::chrono::steady_clock::now() + time, hard_end);
    std::unique_lock lock(state_->mutex);
    // The predicate covers a report that was there before the wait, as well as spurious wakeups.
    state_->done.wait_until(lock, until, [this] { return state_->report.has_value(); });
    // When just this call's time has run out, the report stays empty and the caller gets false.
    if (!state_->report && std::chrono::steady_clock::now() >= hard_end) {
        // The client is still held (a name lookup, a stuck handshake): the time is up anyway.
        state_->progress.cancel = true;
        BrokerReport r;
        r.outcome = BrokerOutcome::timed_out;
        state_->report = std::move(r);
    }
    return state_->report.has_value();
}

BrokerReport BrokerTestRun::wait() {
    // The loop ends because wait_for leaves a report behind once the full timeout has passed since
    // the start.
    while (!wait_for(timeout_)) {
    }
    const std::lock_guard lock(state_->mutex);
    // Returns a copy and leaves the report in place, so later calls give the same result.
    return *state_->report;
}

bool BrokerTestRun::finished() {
    // A zero wait is a poll, but not a pure query: past the end of the time it stores the
    // timed_out report, so a caller that just polls sees the timeout too.
    return wait_for(std::chrono::milliseconds(0));
}

BrokerStage BrokerTestRun::stage() const {
    // Read without the mutex, so it can follow the client while it works.
    return state_->progress.stage.load();
}

std::chrono::milliseconds BrokerTestRun::elapsed() const {
    // Counts on from the start even after the report is in.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_);
}

// --- the report in words --------------------------------------------------------------------

namespace {

// Texts of the broker test, in the communication settings window's block.
enum : int {
    // These numbers index the TextTable. broker_report_line picks them by name in its switch, so
    // they need not follow the order of BrokerOutcome.
    t_connected = 629,
    t_host_not_found = 630,
    t_refused = 631,
    t_timed_out = 632,
    t_tls_untrusted = 633,
    t_tls_name = 634,
    t_tls_expired = 635,
    t_tls_failed = 636,
    t_not_authorised = 637,
    t_client_id = 638,
    t_protocol = 639,
    t_unavailable = 640,
    t_bad_settings = 641,
    t_network = 642,
    t_cancelled = 643,
    t_will = 644,
    t_published = 645,
    t_subscribed = 646,
    t_no_subscribe = 648,
    t_sub_refused = 649,
    t_no_connection_topic = 650,
    t_sub_no_answer = 651,
    t_certificate_unchecked = 5009,
};

std::string with_detail(const std::string& text, const std::string& detail) {
    // An empty detail leaves the text alone, without a pair of empty brackets.
    return detail.empty() ? text : text + " (" + detail + ")";
}

} // namespace

std::string broker_report_line(const BrokerReport& r, const TextTable& t) {
    // A detail is either put in brackets by with_detail or joined directly to the text. For the
    // direct joins, any separator has to be part of the table's text.
    switch (r.outcome) {
    case BrokerOutcome::connected:
        return t[t_connected] + r.protocol +
               (r.certificate_unchecked ? t[t_certificate_unchecked] : std::string());
    case BrokerOutcome::host_not_found:
        return with_detail(t[t_host_not_found], r.detail);
    case BrokerOutcome::refused:
        return t[t_refused];
    case BrokerOutcome::timed_out:
        return with_detail(t[t_timed_out], r.detail);
    case BrokerOutcome::tls_untrusted:
        return with_detail(t[t_tls_untrusted], r.detail);
    case BrokerOutcome::tls_name_mismatch:
        return t[t_tls_name];
    case BrokerOutcome::tls_expired:
        return t[t_tls_expired];
    case BrokerOutcome::tls_failed:
        return t[t_tls_failed] + r.detail;
    case BrokerOutcome::not_authorised:
        return t[t_not_authorised];
    case BrokerOutcome::client_id_rejected:
        return with_detail(t[t_client_id], r.detail);
    case BrokerOutcome::protocol_refused:
        return t[t_protocol];
    case BrokerOutcome::server_unavailable:
        return t[t_unavailable];
    case BrokerOutcome::bad_settings:
        return t[t_bad_settings] + r.detail;
    case BrokerOutcome::network_error:
        return t[t_network] + r.detail;
    case BrokerOutcome::cancelled:
        return t[t_cancelled];
    }
    // Reached for a value outside the enumeration, where the detail is all there is to show.
    return r.detail;
}

std::vector<std::string> broker_publish_lines(const BrokerReport& r, const TextTable& t) {
    std::vector<std::string> lines;
    // No publish step gives an empty list. Otherwise the lines follow a fixed order: the will if
    // registered, the connection message, then the subscription.
    if (!r.publish_step) return lines;
    if (r.will_registered) lines.push_back(t[t_will]);
    lines.push_back(r.connection_published ? t[t_published] : t[t_no_connection_topic]);
    using S = BrokerReport::Subscription;
    switch (r.subscription) {
    case S::granted:
        // The count is joined to the text and may be 0. Two received messages give this line
        // ending in 2 and two indented lines, such as "  a/b [retained]: on".
        lines.push_back(t[t_subscribed] + std::to_string(r.received.size()));
        for (const BrokerMessage& m : r.received)
            lines.push_back("  " + m.topic + (m.retained ? " [retained]" : "") + ": " + m.payload);
        break;
    case S::no_topic:
        lines.push_back(t[t_no_subscribe]);
        break;
    case S::refused:
        lines.push_back(t[t_sub_refused]);
        break;
    case S::no_answer:
        lines.push_back(t[t_sub_no_answer]);
        break;
    }
    return lines;
}

} // namespace corvane::core
