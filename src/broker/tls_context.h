#pragma once

#include "core/mqtt/broker_test.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace corvane::broker {

// What the TLS callbacks saw during one handshake.
struct TlsState {
    long verify_error = X509_V_OK; // the first certificate the chain check refused
    int alert = -1;                // the last alert the broker sent
    bool handshake_done = false;
    bool certificate_requested = false; // the broker asked for a client certificate we lack
};

struct TlsContextFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using TlsContext = std::unique_ptr<SSL_CTX, TlsContextFree>;

// The TLS context of the settings: the Server Certificate as the only trust anchor (a CA or the
// broker's own certificate), the host name checked, and the client certificate and key from
// their texts, read from memory (they never reach a file). state receives what each handshake
// shows and must outlive the connections made with the context. Null, with the reason in error,
// when a text cannot be used.
TlsContext make_tls_context(const core::BrokerSettings& s, TlsState& state, std::string& error);

} // namespace corvane::broker
