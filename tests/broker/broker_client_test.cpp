// The broker test against a real mosquitto on 127.0.0.1: every outcome the installer can meet,
// over plain TCP, user and password, and TLS, plus the command line.

#include "run_program.h"
#include "test_broker.h"

#include "broker/mosquitto_broker_client.h"
#include "core/mqtt/broker_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace corvane::test {
namespace {

using core::BrokerOutcome;
using core::BrokerSettings;
using namespace std::chrono_literals;

class BrokerClientTest : public BrokerSuite {
protected:
    // The base for the plain cases: a client ID and a clean session, no user and no TLS settings.
    // Clean session matters to the cases that clear the client ID, since MQTT 3.1.1 allows an
    // empty ID only together with it.
    static BrokerSettings at(int port) {
        BrokerSettings s;
        s.host = "127.0.0.1";
        s.port = port;
        s.client_id = "corvane-test";
        s.clean_session = true;
        return s;
    }
    // The anchor is the name of a file the broker made, such as "ca.crt", but the settings receive
    // its PEM text and not a path. The host becomes "localhost" because that is the name in the
    // server certificate. With tls_at(p.tls_other_name, "ca.crt") the chain is good and the name
    // alone is wrong.
    static BrokerSettings tls_at(int port, const std::string& anchor) {
        BrokerSettings s = at(port);
        s.host = "localhost";
        s.tls = true;
        s.tls_server_auth = true;
        s.server_certificate = broker_->pem(anchor);
        return s;
    }
    // Each call makes a new client and a new test run, so no connection state passes from one case
    // to the next. The timeout is an upper limit: a case that is answered at once does not take
    // the 5 seconds. The listening time is kept at 500 ms so that a run with the publish step
    // stays short.
    static core::BrokerReport run(const BrokerSettings& s, std::chrono::milliseconds timeout = 5s,
                                  bool publish = false) {
        core::BrokerTestRequest request;
        request.settings = s;
        request.timeout = timeout;
        request.publish = publish;
        request.listen = 500ms;
        core::BrokerTestRun test(std::make_shared<broker::MosquittoBrokerClient>(), request);
        return test.wait();
    }
};

TEST_F(BrokerClientTest, EachSettingGivesItsOutcome) {
    const BrokerPorts& p = broker_->ports();
    struct Case {
        const char* name;
        std::function<BrokerSettings()> settings;
        BrokerOutcome expected;
    };
    const Case cases[] = {
        {"plain", [&] { return at(p.plain); }, BrokerOutcome::connected},
        {"good user and password",
         [&] {
             BrokerSettings s = at(p.password);
             s.username = "installer";
             s.password = "s3cret";
             return s;
         },
         BrokerOutcome::connected},
        {"bad password",
         [&] {
             BrokerSettings s = at(p.password);
             s.username = "installer";
             s.password = "wrong";
             return s;
         },
         BrokerOutcome::not_authorised},
        {"no user where one is required", [&] { return at(p.password); },
         BrokerOutcome::not_authorised},
        {"empty client ID refused by the broker",
         [&] {
             BrokerSettings s = at(p.strict_id);
             s.client_id.clear();
             return s;
         },
         BrokerOutcome::client_id_rejected},
        {"empty client ID without clean session",
         [&] {
             BrokerSettings s = at(p.plain);
             s.client_id.clear();
             s.clean_session = false;
             return s;
         },
         BrokerOutcome::client_id_rejected},
        {"nothing listening", [&] { return at(free_port()); }, BrokerOutcome::refused},
        {"TLS, trusted CA", [&] { return tls_at(p.tls, "ca.crt"); }, BrokerOutcome::connected},
        {"TLS, the broker's own certificate pinned", [&] { return tls_at(p.tls, "server.crt"); },
         BrokerOutcome::connected},
        {"TLS, by address",
         [&] {
             BrokerSettings s = tls_at(p.tls, "ca.crt");
             s.host = "127.0.0.1";
             return s;
         },
         BrokerOutcome::connected},
        {"TLS, another CA", [&] { return tls_at(p.tls, "other_ca.crt"); },
         BrokerOutcome::tls_untrusted},
        {"TLS, certificate for another name", [&] { return tls_at(p.tls_other_name, "ca.crt"); },
         BrokerOutcome::tls_name_mismatch},
        {"TLS, expired certificate", [&] { return tls_at(p.tls_expired, "ca.crt"); },
         BrokerOutcome::tls_expired},
        {"TLS without server authentication accepts any certificate",
         [&] {
             BrokerSettings s = tls_at(p.tls, "other_ca.crt");
             s.tls_server_auth = false;
             return s;
         },
         BrokerOutcome::connected},
        {"TLS to the plain port", [&] { return tls_at(p.plain, "ca.crt"); },
         BrokerOutcome::tls_failed},
        {"plain to a TLS port", [&] { return at(p.tls); }, BrokerOutcome::network_error},
        {"client certificate required, none given", [&] { return tls_at(p.tls_client, "ca.crt"); },
         BrokerOutcome::tls_failed},
        {"client certificate given",
         [&] {
             BrokerSettings s = tls_at(p.tls_client, "ca.crt");
             s.tls_client_auth = true;
             s.client_certificate = broker_->pem("client.crt");
             s.client_key = broker_->pem("client.key");
             return s;
         },
         BrokerOutcome::connected},
        {"encrypted client key with its password",
         [&] {
             BrokerSettings s = tls_at(p.tls_client, "ca.crt");
             s.tls_client_auth = true;
             s.client_certificate = broker_->pem("client.crt");
             s.client_key = broker_->pem("client_enc.key");
             s.client_key_password = "keypass";
             return s;
         },
         BrokerOutcome::connected},
        {"encrypted client key, wrong password",
         [&] {
             BrokerSettings s = tls_at(p.tls_client, "ca.crt");
             s.tls_client_auth = true;
             s.client_certificate = broker_->pem("client.crt");
             s.client_key = broker_->pem("client_enc.key");
             s.client_key_password = "nope";
             return s;
         },
         BrokerOutcome::bad_settings},
        {"server authentication without a certificate",
         [&] {
             BrokerSettings s = tls_at(p.tls, "ca.crt");
             s.server_certificate = "not a certificate";
             return s;
         },
         BrokerOutcome::bad_settings},
        {"no server",
         [&] {
             BrokerSettings s = at(p.plain);
             s.host.clear();
             return s;
         },
         BrokerOutcome::bad_settings},
    };
    for (const Case& c : cases) {
        if (c.expected == BrokerOutcome::refused && under_wine()) {
            // Wine's sockets report a refused connection as made, then reset: the case holds
            // on Windows and Linux, not on Wine.
            std::cout << "left out under Wine: " << c.name << '\n';
            continue;
        }
        const core::BrokerReport r = run(c.settings());
        EXPECT_EQ(core::outcome_name(r.outcome), core::outcome_name(c.expected))
            << c.name << ": " << r.detail;
        if (c.expected == BrokerOutcome::connected) {
            EXPECT_EQ(r.protocol, "MQTT 3.1.1") << c.name;
            // Said plainly whenever TLS ran without checking who answered.
            EXPECT_EQ(r.certificate_unchecked, c.settings().tls && !c.settings().tls_server_auth)
                << c.name;
        }
    }
    // The missing client certificate is named as such.
    const std::string detail = run(tls_at(p.tls_client, "ca.crt")).detail;
    EXPECT_NE(detail.find("client certificate"), std::string::npos) << detail;
}

TEST_F(BrokerClientTest, SilentListenerTimesOutWithinTheTimeout) {
    SilentListener silent;
    // The run ends by its own deadline, which names the outcome; how fast a loaded machine gets
    // there is the benchmarks' business, not a test's.
    const core::BrokerReport r = run(at(silent.port()), 1s);
    EXPECT_EQ(core::outcome_name(r.outcome), "timed_out");
}

// The 30 second timeout is far longer than the test needs, so an early end can come only from
// cancel().
TEST_F(BrokerClientTest, CancelEndsTheTestAtOnce) {
    SilentListener silent;
    core::BrokerTestRequest request;
    request.settings = at(silent.port());
    request.timeout = 30s;
    core::BrokerTestRun test(std::make_shared<broker::MosquittoBrokerClient>(), request);
    // Still running after 200 ms: this proves there is something to cancel. finished() is then
    // checked with no wait in between, so cancel() may return only when the run has ended.
    EXPECT_FALSE(test.wait_for(200ms));
    test.cancel();
    EXPECT_TRUE(test.finished());
    EXPECT_EQ(core::outcome_name(test.wait().outcome), "cancelled");
}

// The will and the connection message share one topic, and the subscription "corvane/test/#"
// covers it. The client therefore receives its own "online" message back, which shows that
// publishing and subscribing both worked.
TEST_F(BrokerClientTest, PublishStepPublishesAndListens) {
    BrokerSettings s = at(broker_->ports().plain);
    s.will = true;
    s.will_topic = "corvane/test/status";
    s.will_message = "offline";
    s.publish_on_connect = true;
    s.connection_topic = "corvane/test/status";
    s.connection_message = "online";
    s.subscribe_topic = "corvane/test/#";
    s.subscribe_qos = 1;
    const core::BrokerReport r = run(s, 5s, true);
    ASSERT_EQ(core::outcome_name(r.outcome), "connected");
    EXPECT_TRUE(r.publish_step);
    EXPECT_TRUE(r.will_registered);
    EXPECT_TRUE(r.connection_published);
    EXPECT_EQ(r.subscription, core::BrokerReport::Subscription::granted);
    // Exactly one message may arrive. A second one, such as the will text "offline", would fail
    // here. ASSERT is needed because the next lines read element 0.
    ASSERT_EQ(r.received.size(), 1u);
    EXPECT_EQ(r.received[0].topic, "corvane/test/status");
    EXPECT_EQ(r.received[0].payload, "online");

    // Without the step nothing is published and the will is not registered.
    const core::BrokerReport quiet = run(s, 5s, false);
    // The settings are the same as before, will and topics included. Only the publish flag
    // differs, so it alone decides whether the broker sees anything beyond the connection.
    EXPECT_FALSE(quiet.publish_step);
    EXPECT_FALSE(quiet.will_registered);
    EXPECT_TRUE(quiet.received.empty());
}

// Runs the real program against the password listener, first with the right password and then with
// a wrong one. The project files are the only source of the server, the port and the login.
TEST_F(BrokerClientTest, CommandLineReadsTheProjectAndPrintsJson) {
    TempDir project;
    project.write("ParGen.xml",
                  "<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL><MQTT_Server_Port>" +
                      std::to_string(broker_->ports().password) +
                      "</MQTT_Server_Port><MQTT_Client_ID>cli-test</MQTT_Client_ID>"
                      "<MQTT_Username>installer</MQTT_Username>"
                      "<MQTT_Password>s3cret</MQTT_Password></Par_Gen>");
    // The publish step needs a topic to subscribe to. The one subscribe row supplies "cli/in",
    // which the JSON must name again.
    project.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe>"
                                        "<row Topic=\"cli/in\" QoS=\"0\" Mnemonic=\"\"/>"
                                        "</MQTT_Subscribe></MQTT_Set_Topic>");
    // Each call starts a new process that reads the project folder afresh, so rewriting ParGen.xml
    // between two calls changes what the next one does.
    const auto cli = [&](const std::string& args) {
        return run_program(CORVANE_CLI_PATH, "broker-test " + quoted(project.path()) + " " + args);
    };
    const ProgramRun connected = cli("--json --publish --timeout 5");
    EXPECT_EQ(connected.code, 0) << connected.err;
    EXPECT_EQ(connected.err, "");
    const std::string& json = connected.out;
    EXPECT_NE(json.find("\"outcome\": \"connected\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"subscribe_topic\": \"cli/in\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"subscription\": \"granted\""), std::string::npos) << json;
    EXPECT_EQ(json.find("s3cret"), std::string::npos) << "the password is never printed";

    // The second project names no client ID and turns clean session on, the combination in which
    // MQTT 3.1.1 permits an empty ID. The wrong password is then the reason left for a refusal.
    project.write("ParGen.xml", "<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL>"
                                "<MQTT_Server_Port>" +
                                    std::to_string(broker_->ports().password) +
                                    "</MQTT_Server_Port><MQTT_Username>installer</MQTT_Username>"
                                    "<MQTT_Password>wrong</MQTT_Password>"
                                    "<MQTT_Clean_Session>1</MQTT_Clean_Session></Par_Gen>");
    const ProgramRun refused = cli("");
    // A refused connection is a result and not a usage error: the exit code is 1 and the sentence
    // goes to standard output.
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "");
    EXPECT_EQ(refused.out, "Not authorised: the broker refused the Username or Password\n");
}

} // namespace
} // namespace corvane::test
