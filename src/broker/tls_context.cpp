#include "broker/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <cstring>

namespace corvane::broker {

namespace {

int tls_state_index() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

TlsState* tls_state_of(const SSL* ssl) {
    return static_cast<TlsState*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tls_state_index()));
}

int verify_callback(int ok, X509_STORE_CTX* store) {
    if (!ok) {
        auto* ssl = static_cast<SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (TlsState* state = ssl ? tls_state_of(ssl) : nullptr;
            state && state->verify_error == X509_V_OK)
            state->verify_error = X509_STORE_CTX_get_error(store);
    }
    return ok;
}

void info_callback(const SSL* ssl, int where, int value) {
    TlsState* state = tls_state_of(ssl);
    if (!state) return;
    if (where & SSL_CB_READ_ALERT) state->alert = value & 0xff;
    if (where & SSL_CB_HANDSHAKE_DONE) state->handshake_done = true;
}

// Called only when the broker asks for a client certificate and none is set: the test goes on
// without one, as the converter would, and remembers the request to explain a refusal.
int client_cert_callback(SSL* ssl, X509**, EVP_PKEY**) {
    if (TlsState* state = tls_state_of(ssl)) state->certificate_requested = true;
    return 0;
}

// Hands the key password to OpenSSL; never asks on the terminal when it is empty.
int password_callback(char* buffer, int size, int, void* user) {
    const auto* password = static_cast<const std::string*>(user);
    const int n = std::min(size, static_cast<int>(password->size()));
    std::memcpy(buffer, password->data(), static_cast<std::size_t>(n));
    return n;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

Bio memory_bio(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

bool is_ip_address(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

TlsContext make_tls_context(const core::BrokerSettings& s, TlsState& state, std::string& error) {
    TlsContext ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        error = "TLS is not available";
        return nullptr;
    }
    SSL_CTX_set_ex_data(ctx.get(), tls_state_index(), &state);
    SSL_CTX_set_info_callback(ctx.get(), info_callback);
    SSL_CTX_set_client_cert_cb(ctx.get(), client_cert_callback);
    if (s.tls_server_auth) {
        X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
        const Bio bio = memory_bio(s.server_certificate);
        int count = 0;
        while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
            ++count;
        }
        ERR_clear_error();
        if (count == 0) {
            error = "the Server Certificate holds no PEM certificate";
            return nullptr;
        }
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx.get());
        // A pinned broker certificate is trusted by itself, without its issuer.
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
        if (is_ip_address(s.host))
            X509_VERIFY_PARAM_set1_ip_asc(param, s.host.c_str());
        else
            X509_VERIFY_PARAM_set1_host(param, s.host.c_str(), s.host.size());
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, verify_callback);
    } else {
        // The converter does not check the broker without server authentication; neither does
        // the test.
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    }
    if (s.tls_client_auth) {
        const Bio certs = memory_bio(s.client_certificate);
        X509* cert = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr);
        if (!cert || SSL_CTX_use_certificate(ctx.get(), cert) != 1) {
            X509_free(cert);
            ERR_clear_error();
            error = "the Client Certificate holds no PEM certificate";
            return nullptr;
        }
        X509_free(cert);
        while (X509* extra = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr))
            SSL_CTX_add_extra_chain_cert(ctx.get(), extra); // the context owns it now
        ERR_clear_error();
        const Bio key_bio = memory_bio(s.client_key);
        std::string password = s.client_key_password;
        EVP_PKEY* key =
            PEM_read_bio_PrivateKey(key_bio.get(), nullptr, password_callback, &password);
        OPENSSL_cleanse(password.data(), password.size());
        if (!key) {
            ERR_clear_error();
            error = "the Client Key cannot be read (not a PEM key, or a wrong Client Key Password)";
            return nullptr;
        }
        const bool used = SSL_CTX_use_PrivateKey(ctx.get(), key) == 1 &&
                          SSL_CTX_check_private_key(ctx.get()) == 1;
        EVP_PKEY_free(key);
        ERR_clear_error();
        if (!used) {
            error = "the Client Key does not belong to the Client Certificate";
            return nullptr;
        }
    }
    return ctx;
}
} // namespace corvane::broker
