#pragma once

#include "test_project.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// A mosquitto broker on 127.0.0.1, with the certificates of the TLS cases made by openssl, as
// serve_test_broker.sh sets it up. On Linux the test starts it; on Windows (under Wine) the
// Linux broker is started beforehand by scripts/test-windows, and CORVANE_TEST_BROKER_DIR names
// its folder. Its listeners:
struct BrokerPorts {
    int plain = 0;          // anonymous
    int password = 0;       // user "installer", password "s3cret"
    int tls = 0;            // certificate for localhost and 127.0.0.1, signed by the test CA
    int tls_client = 0;     // as tls, and a client certificate of the test CA is required
    int tls_expired = 0;    // an expired certificate of the test CA
    int tls_other_name = 0; // a certificate for broker.example only
    int strict_id = 0;      // refuses an empty client ID
};

class TestBroker {
public:
    // Empty when it started; otherwise why not: "missing: ..." when mosquitto or openssl is
    // not installed (or, on Windows, no broker was started), else the step that failed.
    std::string start();
    ~TestBroker();

    const BrokerPorts& ports() const { return ports_; }
    // PEM texts made for the test.
    std::string pem(const std::string& name) const; // ca.crt, other_ca.crt, server.crt,
                                                    // client.crt, client.key, client_enc.key
    std::string log() const;

private:
    TempDir own_dir_;
    std::filesystem::path dir_; // the broker's folder
    BrokerPorts ports_;
    long pid_ = -1; // the broker this test started
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
int free_port();
// As many such ports, all different.
std::vector<int> free_ports(int count);

// The installer's side of "a listener that accepts and never answers": a socket that listens
// on 127.0.0.1 and never reads. The kernel completes the TCP handshake.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    int port() const { return port_; }

private:
    long long fd_ = -1;
    int port_ = 0;
};

// A listener on 127.0.0.1 that plays a broker for one client: it accepts the client's CONNECT
// and then closes the connection at the client's next packet (its first subscription), as a
// broker does with a packet it takes for a protocol error.
class HangUpAfterConnect {
public:
    HangUpAfterConnect();
    ~HangUpAfterConnect();
    HangUpAfterConnect(const HangUpAfterConnect&) = delete;
    HangUpAfterConnect& operator=(const HangUpAfterConnect&) = delete;

    int port() const { return port_; }

private:
    long long listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Passes TCP connections on 127.0.0.1 to a port, so that a test can end them without a word to
// either side: after cut(), the client and the broker each see their connection closed, as
// when a cable is pulled, and neither has sent a disconnect.
class TcpRelay {
public:
    explicit TcpRelay(int target_port);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int port() const { return port_; }
    // Bytes passed from the target back to the clients so far.
    std::size_t bytes_to_clients() const { return to_clients_; }
    // Closes every connection passed so far, and every one that comes after; returns once the
    // connections are closed.
    void cut();

private:
    void serve(int target_port);

    long long listener_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> to_clients_{0};
    std::thread thread_;
};

// Whether this Windows program runs under Wine, which says so through its ntdll.
bool under_wine();

// A test suite that shares one broker, started before its first test and stopped after its
// last: each test is skipped when a program the broker needs is missing, and fails when the
// broker could not start for another reason.
class BrokerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        broker_ = new TestBroker;
        problem_ = new std::string(broker_->start());
    }
    static void TearDownTestSuite() {
        delete broker_;
        broker_ = nullptr;
        delete problem_;
        problem_ = nullptr;
    }
    void SetUp() override {
        if (problem_->starts_with("missing:")) GTEST_SKIP() << *problem_;
        ASSERT_TRUE(problem_->empty()) << *problem_;
    }

    static inline TestBroker* broker_ = nullptr;
    static inline std::string* problem_ = nullptr;
};

} // namespace corvane::test
