/*
 * Exercises the broker connection test without a network. Settings come from a ParGenModel and a
 * topic file, runs are driven by a client that just sleeps, and reports are turned into lines of
 * text. The run tests depend on the order of three durations: the timeout, the client's sleep and
 * the bound put on the elapsed time. The report tests change one BrokerReport step by step, so
 * fields set earlier still hold in later checks.
 */
#include "core/mqtt/broker_test.h"

#include "test_project.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

TEST(BrokerSettings, ReadAsTheCompilerReadsThem) {
    ParGenModel m;
    m.set_value("MQTT_Server_URL", "broker.local");
    m.set_value("MQTT_Server_Port", "abc"); // not a number: the compiler's 1883
    m.set_value("MQTT_Client_ID", "conv-7");
    m.set_value("MQTT_Keep_Alive", "65596"); // the low 16 bits: 60
    m.set_flag("MQTT_Clean_Session", true);
    m.set_flag("MQTT_WillFlag", true);
    m.set_value("MQTT_Will_Topic_Name", "dali/status");
    m.set_index("MQTT_Will_QoS", 2);
    m.set_value("MQTT_Username", "installer");
    m.set_value("MQTT_Password", "pw");
    m.set_flag("TLS_Enable", true);
    m.set_flag("TLS_En_Server_Auth", true);
    m.set_value("TLS_Server_Auth_Certificate", "-----BEGIN CERTIFICATE-----\nAA\n");
    const BrokerSettings s = broker_settings(m);
    EXPECT_EQ(s.host, "broker.local");
    EXPECT_EQ(s.port, 1883);
    EXPECT_EQ(s.client_id, "conv-7");
    EXPECT_EQ(s.keep_alive, 60);
    EXPECT_TRUE(s.clean_session);
    EXPECT_TRUE(s.will);
    EXPECT_EQ(s.will_topic, "dali/status");
    EXPECT_EQ(s.will_qos, 2);
    EXPECT_EQ(s.username, "installer");
    EXPECT_EQ(s.password, "pw");
    EXPECT_TRUE(s.tls && s.tls_server_auth && !s.tls_client_auth);
    EXPECT_EQ(s.server_certificate, "-----BEGIN CERTIFICATE-----\nAA\n");

    // An empty model gives the same port as the unreadable "abc" above, so a missing value and a
    // bad one end alike.
    ParGenModel defaults;
    EXPECT_EQ(broker_settings(defaults).port, 1883);
    EXPECT_FALSE(broker_settings(defaults).tls);
}

TEST(BrokerSettings, SubscribeTopicFromTheTopicFile) {
    test::TempDir dir;
    // The same settings object goes through both calls: the first shows that an absent file leaves
    // the topic empty, the second that a later file still fills it.
    BrokerSettings s;
    add_subscription(s, dir / "MQTT_Set_Topic.xml"); // no file
    EXPECT_EQ(s.subscribe_topic, "");
    // The line break is written as character references because an XML parser turns a literal one
    // inside an attribute into blanks. Once parsed, the topic holds CR and LF, and both must be
    // gone from the result.
    dir.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe>"
                                    "<row Topic=\"dali/&#13;&#10;cmd\" QoS=\"1\"/>"
                                    "</MQTT_Subscribe></MQTT_Set_Topic>");
    add_subscription(s, dir / "MQTT_Set_Topic.xml");
    EXPECT_EQ(s.subscribe_topic, "dali/cmd");
    EXPECT_EQ(s.subscribe_qos, 1);
}

// A client that never returns on its own, like one held in a name lookup.
class StuckClient : public BrokerClient {
public:
    BrokerReport run(const BrokerTestRequest&, std::chrono::steady_clock::time_point,
                     BrokerProgress& progress) override {
        // Ignores the deadline it is given and ends as connected, so a run that waited for this
        // client would report connected instead of timed_out or cancelled.
        progress.stage = BrokerStage::connecting;
        std::this_thread::sleep_for(3s);
        BrokerReport r;
        r.outcome = BrokerOutcome::connected;
        return r;
    }
};

TEST(BrokerTestRun, TheWaitEndsAtTheTimeoutEvenWhenTheClientHangs) {
    BrokerTestRequest request;
    request.timeout = 300ms;
    BrokerTestRun run(std::make_shared<StuckClient>(), request);
    EXPECT_EQ(run.wait().outcome, BrokerOutcome::timed_out);
    // The bound lies between the 300 ms timeout and the client's 3 s sleep: it leaves room for a
    // slow machine but still fails if the wait lasted until the client returned.
    EXPECT_LT(run.elapsed(), 2s);
}

TEST(BrokerTestRun, CancelAnswersAtOnce) {
    BrokerTestRequest request;
    // Longer than the client's sleep, so the timeout cannot be what ends this run.
    request.timeout = 10s;
    BrokerTestRun run(std::make_shared<StuckClient>(), request);
    EXPECT_FALSE(run.finished());
    run.cancel();
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.wait().outcome, BrokerOutcome::cancelled);
}

TEST(BrokerReportLine, NamesTheOutcomeWithoutSecrets) {
    TextTable t;
    t.Build_Text_Table();
    BrokerReport r;
    r.outcome = BrokerOutcome::connected;
    r.protocol = "MQTT 3.1.1";
    EXPECT_EQ(broker_report_line(r, t),
              "Connected: the broker accepted the client with MQTT 3.1.1");
    // The flag adds a sentence to a successful report; the outcome and protocol are still those
    // set above.
    r.certificate_unchecked = true;
    EXPECT_EQ(broker_report_line(r, t),
              "Connected: the broker accepted the client with MQTT 3.1.1. The broker's "
              "certificate was not checked: Server Authentication is off, so any server "
              "was accepted, as the converter will accept it.");
    r.certificate_unchecked = false;
    r.outcome = BrokerOutcome::tls_failed;
    // The protocol is still set at this point, yet the line for a failed outcome gives the detail
    // alone.
    r.detail = "the broker requires a client certificate";
    EXPECT_EQ(broker_report_line(r, t),
              "TLS handshake failed: the broker requires a client certificate");
    EXPECT_TRUE(broker_publish_lines(r, t).empty());
}

} // namespace
} // namespace corvane::core
