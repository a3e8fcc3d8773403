#include "sim_session.h"

#include "broker/client_settings.h"
#include "broker/tls_context.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace corvane::tools {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest wait for the broker's answer to the connection.
constexpr std::chrono::seconds answer_limit(30);

// What the callbacks saw; they run inside mosquitto_loop, on the session's own thread.
struct Events {
    std::optional<int> connack;
    bool disconnected = false;
    std::map<int, std::string> pending_subscriptions; // by message id
    std::vector<std::string> granted;                 // log lines, in the order they came
    std::vector<std::string> commands;                // topics of the messages received
    const std::set<std::string>* own_topics = nullptr;
};

void on_connect(mosquitto*, void* user, int code) {
    static_cast<Events*>(user)->connack = code;
}

void on_disconnect(mosquitto*, void* user, int) {
    static_cast<Events*>(user)->disconnected = true;
}

void on_subscribe(mosquitto*, void* user, int mid, int count, const int* granted) {
    auto* e = static_cast<Events*>(user);
    const auto found = e->pending_subscriptions.find(mid);
    if (found == e->pending_subscriptions.end()) return;
    const bool refused = count < 1 || granted[0] >= 0x80;
    e->granted.push_back(refused ? "the broker refuses the subscription to " + found->second
                                 : "subscribed to " + found->second + " (QoS " +
                                       std::to_string(granted[0]) + ")");
    e->pending_subscriptions.erase(found);
}

void on_message(mosquitto*, void* user, const mosquitto_message* message) {
    auto* e = static_cast<Events*>(user);
    const std::string topic = message->topic ? message->topic : "";
    // A subscription that covers the stand-in's own topics would make it answer itself.
    if (e->own_topics->contains(topic)) return;
    e->commands.push_back(topic);
}

struct MosqFree {
    void operator()(mosquitto* m) const { mosquitto_destroy(m); }
};

// One turn of the network loop, waiting at most until end. libmosquitto's select() can come
// back at once while a connection is pending, so a turn that returned early pauses briefly
// rather than spinning.
int turn(mosquitto* mosq, Clock::time_point end) {
    const auto start = Clock::now();
    const auto left = std::chrono::duration_cast<milliseconds>(end - start).count();
    const int rc = mosquitto_loop(mosq, static_cast<int>(std::clamp<long long>(left, 0, 100)), 1);
    if (rc == MOSQ_ERR_SUCCESS && Clock::now() - start < milliseconds(2) && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    return rc;
}

class Session {
public:
    Session(const SimPlan& plan, std::optional<int> seconds, const volatile std::sig_atomic_t& stop,
            std::ostream& log, std::ostream& errors)
        : plan_(plan), s_(plan.broker), stop_(stop), log_(log), errors_(errors),
          end_(seconds ? Clock::now() + std::chrono::seconds(*seconds) : Clock::time_point::max()),
          seconds_(seconds), start_(Clock::now()) {
        for (const SimRow& row : plan.rows)
            own_topics_.insert(row.topic);
        if (s_.publish_on_connect) own_topics_.insert(s_.connection_topic);
        events_.own_topics = &own_topics_;
    }

    int run() {
        describe_plan();
        if (s_.host.empty()) return failed("bank 2 names no broker; give one with --host");
        if (!client_made() || !connected()) return 1;
        subscribe_and_announce();
        const int code = send_until_stopped();
        disconnect();
        return code;
    }

private:
    void say(const std::string& line) { log_ << line << std::endl; }

    // Says why the session cannot go on; false, for the steps that return whether it can.
    bool refuse(const std::string& line) {
        log_.flush();
        errors_ << line << std::endl;
        return false;
    }
    // The same for a session that ends here: its exit code.
    int failed(const std::string& line) {
        refuse(line);
        return 1;
    }

    void describe_plan() {
        const std::size_t skipped = plan_.table_rows - plan_.rows.size();
        say("publish table: " + std::to_string(plan_.table_rows) + " rows" +
            (skipped ? ", " + std::to_string(skipped) + " skipped" : ""));
        for (const SimRow& row : plan_.rows) {
            std::string how;
            if (row.period_ms) how = "every " + std::to_string(row.period_ms) + " ms";
            if (row.on_command) how += std::string(how.empty() ? "" : " and ") + "on command";
            if (!how.empty())
                say("row " + std::to_string(row.row) + " " + row.topic + ": " + how + ": " +
                    row.payload);
        }
        for (const std::string& note : plan_.notes)
            say(note);
    }

    // The client with the converter's identity, credentials, will and TLS.
    bool client_made() {
        if (s_.client_id.empty() && !s_.clean_session)
            return refuse("an empty client ID needs Clean Session; the broker would refuse it");
        mosq_.reset(mosquitto_new(s_.client_id.empty() ? nullptr : s_.client_id.c_str(),
                                  s_.clean_session, &events_));
        if (!mosq_) return refuse("libmosquitto does not accept the client ID");
        mosquitto* mosq = mosq_.get();
        mosquitto_connect_callback_set(mosq, on_connect);
        mosquitto_disconnect_callback_set(mosq, on_disconnect);
        mosquitto_subscribe_callback_set(mosq, on_subscribe);
        mosquitto_message_callback_set(mosq, on_message);
        std::string tls_error;
        switch (broker::apply_client_settings(mosq, s_, true, tls_state_, tls_, tls_error)) {
        case broker::ClientSettingRefused::credentials:
            return refuse("the user name or password is not valid UTF-8");
        case broker::ClientSettingRefused::will:
            return refuse("the will topic \"" + s_.will_topic + "\" cannot be used");
        case broker::ClientSettingRefused::tls:
            return refuse("TLS: " + tls_error);
        case broker::ClientSettingRefused::none:
            break;
        }
        return true;
    }

    std::string who() const {
        std::string text = s_.host + ":" + std::to_string(s_.port);
        if (s_.tls)
            text += s_.tls_server_auth ? " over TLS" : " over TLS without checking the broker";
        if (s_.tls && s_.tls_client_auth) text += ", with the client certificate";
        text += ", client ID \"" + s_.client_id + "\"";
        if (!s_.username.empty())
            text += ", user \"" + s_.username + "\"" + (s_.password.empty() ? "" : " and password");
        if (s_.will) text += ", will on " + s_.will_topic;
        return text;
    }

    // Why the connection failed, as far as libmosquitto and the handshake tell.
    std::string failure(int rc, int error) const {
        std::string why =
            rc == MOSQ_ERR_ERRNO && error != 0 ? std::strerror(error) : mosquitto_strerror(rc);
        if (why.ends_with('.')) why.pop_back(); // libmosquitto's texts end with one
        if (!s_.tls) return why;
        if (tls_state_.verify_error != X509_V_OK)
            why += "; the broker's certificate: " +
                   std::string(X509_verify_cert_error_string(tls_state_.verify_error));
        else if (tls_state_.certificate_requested && !s_.tls_client_auth)
            why += "; the broker asks for a client certificate";
        else if (tls_state_.alert >= 0)
            why += "; TLS alert from the broker: " +
                   std::string(SSL_alert_desc_string_long(tls_state_.alert));
        else if (!tls_state_.handshake_done)
            why += "; no TLS handshake (is this the broker's TLS port?)";
        return why;
    }

    bool stopped_early() const { return stop_ != 0 || Clock::now() >= end_; }

    // Whole seconds since the start, rounded.
    long long waited_s() const {
        return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start_ +
                                                                milliseconds(500))
            .count();
    }

    // Connects and waits for the broker's answer.
    bool connected() {
        // libmosquitto refuses keep-alive intervals of 1 to 4 s; the nearest it takes is 5 s.
        const int keep_alive = s_.keep_alive > 0 && s_.keep_alive < 5 ? 5 : s_.keep_alive;
        say("connecting to " + who());
        errno = 0;
        int rc = mosquitto_connect_async(mosq_.get(), s_.host.c_str(), s_.port, keep_alive);
        if (rc != MOSQ_ERR_SUCCESS)
            return refuse("cannot connect to " + s_.host + ":" + std::to_string(s_.port) + ": " +
                          failure(rc, errno));
        // libmosquitto does not always tell of a failed connection (over TLS, a refused one
        // leaves it waiting), so the wait for the answer has a limit of its own.
        const auto answer_end = std::min(end_, Clock::now() + answer_limit);
        while (!events_.connack) {
            if (stop_) return refuse("stopped before the broker answered");
            if (Clock::now() >= answer_end)
                return refuse("the broker did not answer within " + std::to_string(waited_s()) +
                              " s");
            errno = 0;
            rc = turn(mosq_.get(), answer_end);
            if (!events_.connack && rc != MOSQ_ERR_SUCCESS)
                return refuse("the connection failed: " + failure(rc, errno));
        }
        if (*events_.connack != 0)
            return refuse("the broker refuses the connection: " +
                          std::string(mosquitto_connack_string(*events_.connack)));
        say("connected");
        return true;
    }

    void subscribe_and_announce() {
        mosquitto* mosq = mosq_.get();
        for (const SimSubscription& sub : plan_.subscriptions) {
            int mid = 0;
            if (mosquitto_subscribe(mosq, &mid, sub.topic.c_str(), std::clamp(sub.qos, 0, 2)) ==
                MOSQ_ERR_SUCCESS)
                events_.pending_subscriptions[mid] = sub.topic;
            else
                say("cannot subscribe to \"" + sub.topic + "\"");
        }
        if (s_.publish_on_connect && !s_.connection_topic.empty())
            publish(s_.connection_topic, s_.connection_message, 0, s_.connection_retained,
                    "connection message");
    }

    void publish(const std::string& topic, const std::string& payload, int qos, bool retained,
                 const std::string& what) {
        const int rc =
            mosquitto_publish(mosq_.get(), nullptr, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), std::clamp(qos, 0, 2), retained);
        if (rc == MOSQ_ERR_SUCCESS)
            say(what + " " + topic + ": " + payload);
        else
            say(what + " " + topic + " not sent: " + mosquitto_strerror(rc));
    }

    void publish(const SimRow& row) {
        publish(row.topic, row.payload, row.qos, row.retained, "row " + std::to_string(row.row));
    }

    // The command rows, once for each message received since the last turn.
    void answer_commands() {
        std::vector<std::string> commands;
        commands.swap(events_.commands);
        for (const std::string& topic : commands) {
            say("message on " + topic);
            for (const SimRow& row : plan_.rows)
                if (row.on_command) publish(row);
        }
    }

    int send_until_stopped() {
        // Each timer row's next send; a row that fell behind (a stalled machine) starts its
        // period again rather than catching up in a burst.
        std::vector<Clock::time_point> due(plan_.rows.size(), Clock::time_point::max());
        const auto start = Clock::now();
        for (std::size_t i = 0; i < plan_.rows.size(); ++i)
            if (plan_.rows[i].period_ms) due[i] = start + milliseconds(plan_.rows[i].period_ms);

        while (!stopped_early()) {
            Clock::time_point next = end_;
            for (const Clock::time_point t : due)
                next = std::min(next, t);
            errno = 0;
            const int rc = turn(mosq_.get(), next);
            if (events_.disconnected) return failed("the broker closed the connection");
            if (rc != MOSQ_ERR_SUCCESS)
                return failed("the connection was lost: " + failure(rc, errno));
            for (const std::string& line : events_.granted)
                say(line);
            events_.granted.clear();
            answer_commands();
            const auto now = Clock::now();
            for (std::size_t i = 0; i < plan_.rows.size(); ++i) {
                if (due[i] > now) continue;
                publish(plan_.rows[i]);
                const milliseconds period(plan_.rows[i].period_ms);
                due[i] += period;
                if (due[i] <= now) due[i] = now + period;
            }
        }
        say(stop_ ? "stopping" : std::to_string(*seconds_) + " s are over");
        return 0;
    }

    // A clean disconnect, so that the broker does not publish the will.
    void disconnect() {
        if (events_.disconnected || mosquitto_disconnect(mosq_.get()) != MOSQ_ERR_SUCCESS) return;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (!events_.disconnected && Clock::now() < end)
            if (turn(mosq_.get(), end) != MOSQ_ERR_SUCCESS) break;
        say("disconnected");
    }

    const SimPlan& plan_;
    const core::BrokerSettings& s_;
    const volatile std::sig_atomic_t& stop_;
    std::ostream& log_;
    std::ostream& errors_;
    const Clock::time_point end_;
    const std::optional<int> seconds_;
    const Clock::time_point start_;
    std::set<std::string> own_topics_;
    // Declared before the client, which may call back into them while it is destroyed.
    Events events_;
    broker::TlsState tls_state_;
    broker::TlsContext tls_;
    std::unique_ptr<mosquitto, MosqFree> mosq_;
};

} // namespace

int run_session(const SimPlan& plan, std::optional<int> seconds,
                const volatile std::sig_atomic_t& stop, std::ostream& log, std::ostream& errors) {
    return Session(plan, seconds, stop, log, errors).run();
}

} // namespace corvane::tools
