#include "broker/mosquitto_connection.h"

#include "broker/client_settings.h"
#include "broker/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace corvane::broker::detail {

namespace {

using core::BrokerOutcome;
using core::BrokerReport;

void on_connect(mosquitto*, void* user, int code) {
    static_cast<Session*>(user)->connack = code;
}

void on_disconnect(mosquitto*, void* user, int code) {
    auto* s = static_cast<Session*>(user);
    s->connection_lost = true;
    s->disconnect_code = code;
}

void on_subscribe(mosquitto*, void* user, int mid, int count, const int* granted) {
    auto* s = static_cast<Session*>(user);
    ++s->delivered;
    if (s->subscribed) s->subscribed(mid, count, granted);
}

void on_message(mosquitto*, void* user, const mosquitto_message* message) {
    auto* s = static_cast<Session*>(user);
    ++s->delivered;
    if (s->message && message) s->message(*message);
}

std::string alert_text(int alert) {
    switch (alert) {
    case 116:
        return "the broker requires a client certificate";
    case 48:
        return "the broker does not trust the client certificate";
    case 45:
        return "the broker finds the client certificate expired";
    case 42:
        return "the broker refuses the client certificate";
    case 40:
        return "the broker and the client share no TLS version or cipher";
    default:
        return std::string("alert from the broker: ") + SSL_alert_desc_string_long(alert);
    }
}

// A failed handshake in the installer's terms.
void classify_tls(const TlsState& tls, BrokerReport& r) {
    switch (tls.verify_error) {
    case X509_V_OK:
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        r.outcome = BrokerOutcome::tls_name_mismatch;
        return;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        r.outcome = BrokerOutcome::tls_expired;
        return;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        r.outcome = BrokerOutcome::tls_untrusted;
        return;
    default:
        r.outcome = BrokerOutcome::tls_failed;
        r.detail = X509_verify_cert_error_string(tls.verify_error);
        return;
    }
    r.outcome = BrokerOutcome::tls_failed;
    if (tls.certificate_requested)
        r.detail = "the broker requires a client certificate; Client Authentication is off";
    else if (tls.alert >= 0)
        r.detail = alert_text(tls.alert);
    else if (!tls.handshake_done)
        r.detail = "the broker does not answer in TLS (is this its TLS port?)";
    else
        r.detail = "the broker closed the connection after the handshake";
}

#ifdef _WIN32
// Winsock's codes for the failures told apart below, as the POSIX codes of the same meaning.
int posix_error(int code) {
    switch (code) {
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case WSAEHOSTUNREACH:
        return EHOSTUNREACH;
    case WSAENETUNREACH:
        return ENETUNREACH;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAECONNRESET:
        return ECONNRESET;
    default:
        return code;
    }
}

// libmosquitto connects without waiting and learns of a refused connection only when it next
// reads, as a reset; Windows tells of a failed connection through the socket's exception set
// and SO_ERROR. Waits until the connection is made (0) or has failed (its error), or the test
// is cancelled or out of time (0: the caller's own checks then end it).
template <typename Stopped> int connect_outcome(mosquitto* mosq, const Stopped& stopped) {
    const SOCKET sock = static_cast<SOCKET>(mosquitto_socket(mosq));
    if (sock == INVALID_SOCKET) return 0;
    for (;;) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(sock, &writable);
        FD_SET(sock, &failed);
        timeval wait{0, 50000};
        if (select(0, nullptr, &writable, &failed, &wait) == SOCKET_ERROR) return 0;
        // A socket that is ready either way tells how its connection went.
        if (FD_ISSET(sock, &failed) || FD_ISSET(sock, &writable)) {
            int error = 0;
            int length = sizeof error;
            getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            return error;
        }
        if (stopped()) return 0;
    }
}
#else
int posix_error(int code) {
    return code;
}
#endif

// A failure of the connection before the broker's answer.
void classify_failure(int rc, int error, bool tls, const TlsState& tls_state, BrokerReport& r) {
    const int saved_errno = posix_error(error);
    if (rc == MOSQ_ERR_EAI) {
        r.outcome = BrokerOutcome::host_not_found;
        return;
    }
    if (rc == MOSQ_ERR_ERRNO && saved_errno == ECONNREFUSED) {
        r.outcome = BrokerOutcome::refused;
        return;
    }
    if (rc == MOSQ_ERR_ERRNO && saved_errno == ETIMEDOUT) {
        r.outcome = BrokerOutcome::timed_out;
        return;
    }
    if (rc == MOSQ_ERR_ERRNO && (saved_errno == EHOSTUNREACH || saved_errno == ENETUNREACH ||
                                 saved_errno == EADDRNOTAVAIL)) {
        r.outcome = BrokerOutcome::network_error;
        r.detail = std::strerror(saved_errno);
        return;
    }
    if (tls) {
        classify_tls(tls_state, r);
        return;
    }
    r.outcome = BrokerOutcome::network_error;
    if (rc == MOSQ_ERR_ERRNO && saved_errno != 0 && saved_errno != ECONNRESET)
        r.detail = std::strerror(saved_errno);
    else if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN ||
             rc == MOSQ_ERR_PROTOCOL)
        r.detail = "the broker closed the connection before answering (does it expect TLS?)";
    else
        r.detail = mosquitto_strerror(rc);
}

void classify_connack(int code, BrokerReport& r) {
    switch (code) {
    case 0:
        r.outcome = BrokerOutcome::connected;
        break;
    case 1:
        r.outcome = BrokerOutcome::protocol_refused;
        break;
    case 2:
        r.outcome = BrokerOutcome::client_id_rejected;
        break;
    case 3:
        r.outcome = BrokerOutcome::server_unavailable;
        break;
    case 4:
    case 5:
        r.outcome = BrokerOutcome::not_authorised;
        break;
    default:
        r.outcome = BrokerOutcome::network_error;
        r.detail = "unknown answer " + std::to_string(code);
    }
}

int millis_until(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
}

} // namespace

void init_library() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

namespace {

// Its select() can return at once while a connection is pending, so a turn that came back early
// pauses briefly rather than spinning; unless it delivered something (delivered, when given,
// counts it): libmosquitto reads one packet a turn, and more may be waiting.
int turn(mosquitto* mosq, Clock::time_point end, int max_packets, const std::uint64_t* delivered) {
    const auto start = Clock::now();
    const std::uint64_t before = delivered ? *delivered : 0;
    const int rc = mosquitto_loop(mosq, millis_until(end), max_packets);
    if (delivered && *delivered != before) return rc;
    if (rc == MOSQ_ERR_SUCCESS && Clock::now() - start < std::chrono::milliseconds(2) &&
        Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return rc;
}

} // namespace

int loop_once(mosquitto* mosq, Clock::time_point end, int max_packets) {
    return turn(mosq, end, max_packets, nullptr);
}

int listen_once(mosquitto* mosq, const Session& session, Clock::time_point end) {
    return turn(mosq, end, 10, &session.delivered);
}

// True when the connection is cancelled or out of time, with that as the outcome.
bool Connection::stopped() {
    if (progress_.cancel) {
        r_.outcome = BrokerOutcome::cancelled;
        return true;
    }
    if (Clock::now() >= deadline_) {
        r_.outcome = BrokerOutcome::timed_out;
        return true;
    }
    return false;
}

bool Connection::bad(std::string detail) {
    r_.outcome = BrokerOutcome::bad_settings;
    r_.detail = std::move(detail);
    return false;
}

bool Connection::failed(int rc, int error) {
    classify_failure(rc, error, s_.tls, tls_state_, r_);
    return false;
}

bool Connection::settings_usable() {
    if (s_.host.empty()) return bad("the Server URL is empty");
    if (s_.port <= 0 || s_.port > 65535) return bad("the Server Port is not a port number");
    if (s_.client_id.empty() && !s_.clean_session) {
        // A 3.1.1 broker must refuse this pair; libmosquitto refuses it before asking.
        r_.outcome = BrokerOutcome::client_id_rejected;
        r_.detail = "an empty Client ID needs Clean Session";
        return false;
    }
    return true;
}

// The client with the settings' identity, credentials, will and TLS.
bool Connection::client_made(bool register_will) {
    mosq_.reset(mosquitto_new(s_.client_id.empty() ? nullptr : s_.client_id.c_str(),
                              s_.clean_session, &session_));
    if (!mosq_) {
        r_.outcome = BrokerOutcome::client_id_rejected;
        r_.detail = "libmosquitto does not accept this Client ID";
        return false;
    }
    mosquitto* mosq = mosq_.get();
    mosquitto_connect_callback_set(mosq, on_connect);
    mosquitto_disconnect_callback_set(mosq, on_disconnect);
    mosquitto_subscribe_callback_set(mosq, on_subscribe);
    mosquitto_message_callback_set(mosq, on_message);

    TlsContext tls;
    std::string tls_error;
    const ClientSettingRefused refused =
        apply_client_settings(mosq, s_, register_will, tls_state_, tls, tls_error);
    if (refused == ClientSettingRefused::credentials)
        return bad("the Username or Password is not valid UTF-8");
    if (refused == ClientSettingRefused::will)
        return bad("the will topic is empty or not a valid topic");
    r_.will_registered = register_will && s_.will;
    if (refused == ClientSettingRefused::tls) return bad(tls_error);
    return true;
}

// Connects and waits for the broker's answer to the connection.
bool Connection::connected() {
    // libmosquitto refuses keep-alive intervals of 1 to 4 s; the nearest it takes is 5 s.
    const int keep_alive = s_.keep_alive > 0 && s_.keep_alive < 5 ? 5 : s_.keep_alive;
    progress_.stage = core::BrokerStage::connecting;
    if (stopped()) return false;
    errno = 0;
    int rc = mosquitto_connect_async(mosq_.get(), s_.host.c_str(), s_.port, keep_alive);
    if (rc == MOSQ_ERR_INVAL) return bad("libmosquitto refuses the server, port or keep-alive");
    if (rc != MOSQ_ERR_SUCCESS) return failed(rc, errno);
#ifdef _WIN32
    if (const int error = connect_outcome(mosq_.get(), [this] { return stopped(); }); error != 0)
        return failed(MOSQ_ERR_ERRNO, error);
#endif
    while (!session_.connack) {
        if (stopped()) return false;
        errno = 0;
        rc = loop_once(mosq_.get(), deadline_, 1);
        if (session_.connack) break;
        if (rc != MOSQ_ERR_SUCCESS) return failed(rc, errno);
    }
    classify_connack(*session_.connack, r_);
    if (r_.outcome != BrokerOutcome::connected) return false;
    r_.protocol = "MQTT 3.1.1";
    r_.certificate_unchecked = s_.tls && !s_.tls_server_auth;
    return true;
}

void Connection::disconnect(Clock::time_point latest) {
    progress_.stage = core::BrokerStage::finishing;
    if (mosquitto_disconnect(mosq_.get()) == MOSQ_ERR_SUCCESS) {
        const auto end = std::min(Clock::now() + std::chrono::milliseconds(200), latest);
        while (!session_.connection_lost && Clock::now() < end)
            if (loop_once(mosq_.get(), end, 1) != MOSQ_ERR_SUCCESS) break;
    }
}

} // namespace corvane::broker::detail
