// The publish monitor against a real mosquitto on 127.0.0.1: what it hands over, that it never
// publishes, and corvane-cli monitor on projects whose converter (played by the test) publishes
// well, late or wrongly.

#include "run_program.h"
#include "test_broker.h"
#include "test_mqtt_client.h"

#include "broker/mosquitto_broker_client.h"
#include "broker/mosquitto_broker_monitor.h"
#include "core/common/text_encoding.h"
#include "core/monitor/monitor_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class MonitorTest : public BrokerSuite {
protected:
    static core::BrokerSettings at(int port) {
        core::BrokerSettings s;
        s.host = "127.0.0.1";
        s.port = port;
        s.client_id = "converter-7";
        s.clean_session = true;
        return s;
    }

    // Waits until the broker's log says the client's connection has ended; the broker sends a
    // registered will as it notes that, before it reads what comes after on other connections.
    static bool broker_saw_end_of(const std::string& client_id) {
        for (int i = 0; i < 500; ++i) {
            const std::string log = broker_->log();
            for (const char* said : {" closed its connection", " disconnected"})
                if (log.find("Client " + client_id + said) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(MonitorTest, HandsOverEveryMessageOfItsTopicsWhole) {
    const int port = broker_->ports().plain;
    TestMqttClient converter(port, "test-converter");
    ASSERT_EQ(converter.error(), "");
    ASSERT_TRUE(converter.publish("mon/whole/a", "kept from before", true));

    core::MonitorRequest request;
    request.settings = at(port);
    request.topics = {"mon/whole/a", "mon/whole/b/+", "mon/whole/#/c"};
    core::MonitorRun run(std::make_shared<broker::MosquittoBrokerMonitor>(), request);
    ASSERT_TRUE(run.wait_listening(5s)) << core::outcome_name(run.wait().connection.outcome);
    const core::MonitorReport started = *run.connected();
    ASSERT_EQ(started.subscriptions.size(), 3u);
    using S = core::TopicSubscription::State;
    EXPECT_EQ(started.subscriptions[0].state, S::granted);
    EXPECT_EQ(started.subscriptions[1].state, S::granted);
    EXPECT_EQ(started.subscriptions[2].state, S::invalid); // "#" only at the end
    // Its own identity, so that the converter's connection is not taken over.
    EXPECT_NE(started.client_id, "converter-7");
    EXPECT_TRUE(started.client_id.starts_with("converter-7-monitor-")) << started.client_id;

    const std::string large(100 * 1024, 'x');
    const std::string too_large(core::MonitorMessage::max_payload + 10, 'y');
    ASSERT_TRUE(converter.publish("mon/whole/a", large));
    ASSERT_TRUE(converter.publish("mon/whole/b/7", too_large));
    ASSERT_TRUE(converter.publish("mon/whole/other", "not subscribed"));
    ASSERT_TRUE(converter.publish("mon/whole/a", "last"));

    std::vector<core::MonitorMessage> got;
    for (int i = 0; i < 100 && got.size() < 4; ++i)
        for (core::MonitorMessage& m : run.take(100ms))
            got.push_back(std::move(m));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].payload, "kept from before");
    EXPECT_TRUE(got[0].retained);
    EXPECT_EQ(got[1].payload, large);
    EXPECT_FALSE(got[1].retained || got[1].cut);
    EXPECT_EQ(got[2].topic, "mon/whole/b/7");
    EXPECT_EQ(got[2].payload, too_large.substr(0, core::MonitorMessage::max_payload));
    EXPECT_TRUE(got[2].cut);
    EXPECT_EQ(got[3].payload, "last");
    converter.publish("mon/whole/a", "", true); // the broker forgets the retained message

    run.cancel();
    const core::MonitorReport report = run.wait();
    EXPECT_EQ(core::monitor_end_name(report.end), "cancelled");
    EXPECT_EQ(core::outcome_name(report.connection.outcome), "connected");
    EXPECT_GE(report.messages, 4u);
    EXPECT_EQ(report.dropped, 0u);
}

// The converter's settings with a will and a connection message on a topic a bystander
// watches. The broker test, asked to publish, registers the will and publishes the message:
// the case shows that the bystander would see both. The monitor must leave it nothing to see.
TEST_F(MonitorTest, NeverPublishesAndLeavesNoWill) {
    const int port = broker_->ports().plain;
    struct Case {
        const char* client;
        bool monitor;
        std::vector<std::string> expected; // payloads on mon/will/status, in order
    };
    const Case cases[] = {
        {"the broker test, publishing", false, {"online", "offline"}},
        {"the monitor", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        TestMqttClient bystander(port, "test-bystander");
        ASSERT_EQ(bystander.error(), "");
        ASSERT_TRUE(bystander.subscribe("mon/will/#"));

        // Through a relay that the test cuts, so the connection ends without a disconnect.
        TcpRelay relay(port);
        core::BrokerSettings s = at(relay.port());
        s.client_id = c.monitor ? "will-converter" : "will-broker-test";
        s.will = true;
        s.will_topic = "mon/will/status";
        s.will_message = "offline";
        s.publish_on_connect = true;
        s.connection_topic = "mon/will/status";
        s.connection_message = "online";
        s.subscribe_topic = "mon/will/status";

        std::string client_id = s.client_id;
        if (c.monitor) {
            core::MonitorRequest request;
            request.settings = s;
            request.topics = {"mon/will/status"};
            core::MonitorRun run(std::make_shared<broker::MosquittoBrokerMonitor>(), request);
            ASSERT_TRUE(run.wait_listening(5s));
            client_id = run.connected()->client_id;
            relay.cut();
            const core::MonitorReport report = run.wait();
            EXPECT_EQ(core::monitor_end_name(report.end), "connection_lost");
            EXPECT_NE(report.lost_detail, "");
        } else {
            core::BrokerTestRequest request;
            request.settings = s;
            request.publish = true;
            request.listen = 20s;
            core::BrokerTestRun run(std::make_shared<broker::MosquittoBrokerClient>(), request);
            while (run.stage() != core::BrokerStage::listening && !run.finished())
                std::this_thread::sleep_for(10ms);
            relay.cut();
            // The lost connection ends the test's listening; nothing is said to the broker.
            EXPECT_TRUE(run.wait().will_registered);
        }
        ASSERT_TRUE(broker_saw_end_of(client_id)) << broker_->log();

        // Whatever the ended connection left behind is delivered before this.
        TestMqttClient marker(port, "test-marker");
        ASSERT_TRUE(marker.publish("mon/will/end", "end"));
        ASSERT_TRUE(bystander.receive_until(
            [](const auto& got) { return !got.empty() && got.back().topic == "mon/will/end"; }));
        std::vector<std::string> seen;
        for (const TestMqttClient::Message& m : bystander.received())
            if (m.topic == "mon/will/status") seen.push_back(m.payload);
        EXPECT_EQ(seen, c.expected);
    }
}

// --- the command line -------------------------------------------------------------------------

// A publish row of MQTT_Set_Topic.xml.
struct Row {
    std::string topic;
    std::string payload_template;
    bool on_timer = false; // every second; otherwise on a change
};

std::string topics_file(const std::vector<Row>& rows) {
    const auto escaped = [](const std::string& text) {
        std::string out;
        for (const char c : text)
            out += c == '"' ? "&quot;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
        return out;
    };
    std::string xml = "<MQTT_Set_Topic><MQTT_Publish>";
    for (const Row& r : rows)
        xml += "<row Topic=\"" + escaped(r.topic) + "\" Retained=\"N\" QoS=\"0\" Template=\"" +
               escaped(r.payload_template) + "\" OnChange=\"" + (r.on_timer ? "N" : "Y") +
               "\" OnCMD=\"N\" OnTimer=\"" + (r.on_timer ? "Y" : "N") +
               "\" Time=\"1000\" Channel=\"3\" Mnemonic=\"\"/>";
    return xml + "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>";
}

// Plays the converter: publishes each message every 100 ms until it is destroyed.
class FakeConverter {
public:
    FakeConverter(int port, std::vector<std::pair<std::string, std::string>> messages)
        : thread_([this, port, messages = std::move(messages)] {
              TestMqttClient client(port, "cli-fake-converter");
              while (!stop_) {
                  for (const auto& [topic, payload] : messages)
                      client.publish(topic, payload);
                  std::this_thread::sleep_for(100ms);
              }
          }) {}
    ~FakeConverter() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(MonitorTest, CommandLineSaysWhatTheConverterPublishes) {
    const BrokerPorts& p = broker_->ports();
    const std::string password_settings =
        "<MQTT_Server_URL>127.0.0.1</MQTT_Server_URL><MQTT_Server_Port>" +
        std::to_string(p.password) +
        "</MQTT_Server_Port><MQTT_Client_ID>cli-converter</MQTT_Client_ID>"
        "<MQTT_Username>installer</MQTT_Username><MQTT_Password>s3cret</MQTT_Password>";
    const std::string tls_settings =
        "<MQTT_Server_URL>localhost</MQTT_Server_URL><MQTT_Server_Port>" + std::to_string(p.tls) +
        "</MQTT_Server_Port><MQTT_Client_ID>cli-converter</MQTT_Client_ID>"
        "<TLS_Enable>1</TLS_Enable><TLS_En_Server_Auth>1</TLS_En_Server_Auth>"
        "<TLS_Server_Auth_Certificate>" +
        broker_->pem("ca.crt") + "</TLS_Server_Auth_Certificate>";
    const std::string refused_settings = "<MQTT_Server_URL>127.0.0.1</MQTT_Server_URL>"
                                         "<MQTT_Server_Port>" +
                                         std::to_string(free_port()) + "</MQTT_Server_Port>";
    using Published = std::vector<std::pair<std::string, std::string>>;
    // A payload the template allows, past what the monitor takes whole (256 KB).
    const std::string too_long = "{\"v\":" + std::string(300'000, '1') + "}";
    struct Case {
        const char* name;
        std::string settings; // the elements of ParGen.xml
        std::vector<Row> rows;
        Published published;
        std::string arguments;
        int code;
        std::vector<std::string> said; // in the output, each
        std::function<void(const std::string& out)> check;
        Published kept_before = {}; // retained by the broker before the watch
    };
    const Case cases[] = {
        {"every row as the project says",
         password_settings,
         {{"cli/sound/beat", "{\"v\":$VALUE$}", true}, {"cli/sound/level", "level $VALUE$"}},
         {{"cli/sound/beat", "{\"v\":1}"}, {"cli/sound/level", "level 7"}},
         "--until-all-seen --for 30",
         0,
         {"Connected", "row 1  cli/sound/beat  seen: {\"v\":1}", "row 2  cli/sound/level  seen",
          "Every row seen", "Result: ok"},
         nullptr},
        {"as JSON",
         password_settings,
         {{"cli/json/beat", "{\"v\":$VALUE$}", true}, {"cli/json/level", "level $VALUE$"}},
         {{"cli/json/beat", "{\"v\":1}"}, {"cli/json/level", "level x"}},
         "--until-all-seen --for 30 --json",
         0,
         {},
         [](const std::string& out) {
             const auto j = nlohmann::json::parse(out);
             EXPECT_EQ(j["connection"]["outcome"], "connected");
             EXPECT_EQ(j["end"], "all_seen");
             EXPECT_EQ(j["summary"]["ok"], true);
             ASSERT_EQ(j["rows"].size(), 2u);
             EXPECT_EQ(j["rows"][0]["state"], "seen");
             EXPECT_EQ(j["rows"][0]["on_timer"], true);
             EXPECT_EQ(j["rows"][1]["last_payload"], "level x");
             EXPECT_EQ(j["unexpected"].size(), 0u);
         }},
        {"an OnTimer row never published, and a topic the project does not publish",
         password_settings,
         {{"cli/late/beat", "$VALUE$", true},
          {"cli/late/silent", "$VALUE$", true},
          {"cli/late/+/state", "$VALUE$"}},
         {{"cli/late/beat", "1"}, {"cli/late/a/state", "on"}},
         "--for 3",
         1,
         {"row 1  cli/late/beat  seen", "row 2  cli/late/silent  late: no message for more than",
          "not published by the project  cli/late/a/state: on",
          "Topics the project does not publish:", "Result: fault: late: row 2",
          "retained, not counted  cli/late/silent: from before"},
         [](const std::string& out) {
             EXPECT_FALSE(has(out, "row 1  cli/late/beat  late")) << out;
             EXPECT_FALSE(has(out, "row 3  cli/late/+/state  seen")) << out;
             EXPECT_FALSE(has(out, "row 2  cli/late/silent  seen")) << out;
         },
         {{"cli/late/silent", "from before"}}},
        {"a payload the template does not allow",
         password_settings,
         {{"cli/bad/level", "{\"v\":$VALUE$}"}},
         {{"cli/bad/level", "{\"v\":}"}},
         "--until-all-seen --for 30",
         1,
         {"row 1  cli/bad/level  mismatched: at byte 5 the template expects \"$VALUE$}\", the "
          "payload has \"}\"",
          "Result: fault: payload not as its template: row 1"},
         nullptr},
        {"the mismatch as JSON",
         password_settings,
         {{"cli/badjson/level", "{\"v\":$VALUE$}"}},
         {{"cli/badjson/level", "{\"v\":}"}},
         "--until-all-seen --for 30 --json",
         1,
         {},
         [](const std::string& out) {
             const auto j = nlohmann::json::parse(out);
             EXPECT_EQ(j["summary"]["ok"], false);
             EXPECT_EQ(j["rows"][0]["state"], "mismatched");
             EXPECT_EQ(j["rows"][0]["difference"]["offset"], 5);
             EXPECT_EQ(j["rows"][0]["difference"]["expected"], "$VALUE$}");
         }},
        {"a difference inside text beyond ASCII, in whole characters",
         password_settings,
         {{"cli/utf/level", "Wert €: $VALUE$ – ✓"}},
         {{"cli/utf/level", "Wert €: 12 - ✓"}},
         "--until-all-seen --for 30",
         1,
         {"row 1  cli/utf/level  mismatched: at byte 13 the template expects \"– ✓\", the "
          "payload has \"- ✓\""},
         [](const std::string& out) { EXPECT_TRUE(core::is_valid_utf8(out)) << out; }},
        {"a row with an empty topic is not watchable, and the watch of the others goes on",
         password_settings,
         {{"cli/empty/level", "level $VALUE$"}, {"", "$VALUE$", true}},
         {{"cli/empty/level", "level 7"}},
         "--until-all-seen --for 30",
         0,
         {"  Row 2 is not watchable: its topic is empty, and no broker takes an empty topic",
          "row 1  cli/empty/level  seen", "not watchable", "Every row seen",
          "Result: ok: every OnTimer row was seen on time and every payload matched its "
          "template (not watchable: row 2)"},
         [](const std::string& out) { EXPECT_FALSE(has(out, "Connection lost")) << out; }},
        {"the row with an empty topic as JSON",
         password_settings,
         {{"", "$VALUE$", true}, {"cli/emptyjson/level", "level $VALUE$"}},
         {{"cli/emptyjson/level", "level 7"}},
         "--until-all-seen --for 30 --json",
         0,
         {},
         [](const std::string& out) {
             const auto j = nlohmann::json::parse(out);
             EXPECT_EQ(j["end"], "all_seen");
             ASSERT_EQ(j["rows"].size(), 2u);
             EXPECT_EQ(j["rows"][0]["state"], "not_watchable");
             EXPECT_EQ(j["rows"][0]["not_watchable_because"],
                       "Row 1 is not watchable: its topic is empty, and no broker takes an "
                       "empty topic");
             EXPECT_EQ(j["rows"][1]["state"], "seen");
             EXPECT_EQ(j["rows"][1]["not_watchable_because"], nullptr);
             EXPECT_EQ(j["summary"]["not_watchable"], 1);
             EXPECT_EQ(j["subscriptions"].size(), 1u) << "the empty topic is not subscribed";
         }},
        {"a payload too long to judge",
         password_settings,
         {{"cli/long/level", "{\"v\":$VALUE$}"}},
         {{"cli/long/level", too_long}},
         "--until-all-seen --for 30",
         1,
         {"row 1  cli/long/level  too long: longer than 256 KB, so it was not judged",
          "Result: fault: too long to judge: row 1"},
         [](const std::string& out) { EXPECT_FALSE(has(out, "mismatched")) << out; }},
        {"the payload too long to judge as JSON",
         password_settings,
         {{"cli/longjson/level", "{\"v\":$VALUE$}"}},
         {{"cli/longjson/level", too_long}},
         "--until-all-seen --for 30 --json",
         1,
         {},
         [](const std::string& out) {
             const auto j = nlohmann::json::parse(out);
             EXPECT_EQ(j["summary"]["ok"], false);
             EXPECT_EQ(j["summary"]["too_long"], 1);
             EXPECT_EQ(j["summary"]["mismatched"], 0);
             const auto& row = j["rows"][0];
             EXPECT_EQ(row["state"], "too_long");
             EXPECT_GE(row["too_long"], 1);
             EXPECT_EQ(row["mismatches"], 0);
             EXPECT_EQ(row["difference"], nullptr);
         }},
        {"over TLS",
         tls_settings,
         {{"cli/tls/beat", "$VALUE$", true}},
         {{"cli/tls/beat", "1"}},
         "--until-all-seen --for 30",
         0,
         {"Connected", "row 1  cli/tls/beat  seen", "Result: ok"},
         nullptr},
        {"nothing listens on the port",
         refused_settings,
         {{"cli/none/beat", "$VALUE$", true}},
         {},
         "--for 30",
         2,
         {},
         [](const std::string& out) {
             // Wine's sockets report a refused connection as made, then reset.
             if (!under_wine()) {
                 EXPECT_EQ(out, "Connection refused: nothing answers on this port; check the "
                                "Server Port\n");
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir project;
        project.write("ParGen.xml", "<Par_Gen>" + c.settings + "</Par_Gen>");
        project.write("MQTT_Set_Topic.xml", topics_file(c.rows));
        TestMqttClient keeper(p.plain, "cli-keeper");
        for (const auto& [topic, payload] : c.kept_before)
            ASSERT_TRUE(keeper.publish(topic, payload, true));
        ProgramRun run;
        {
            const FakeConverter converter(p.plain, c.published);
            run = run_program(CORVANE_CLI_PATH,
                              "monitor " + quoted(project.path()) + " " + c.arguments);
        }
        for (const auto& [topic, payload] : c.kept_before)
            keeper.publish(topic, "", true);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        for (const std::string& said : c.said)
            EXPECT_TRUE(has(run.out, said)) << said << " not in:\n" << run.out;
        EXPECT_FALSE(has(run.out, "s3cret")) << "the password is never printed";
        if (c.check) c.check(run.out);
    }
}

// The broker closes the connection at the subscription, before the watch began: the connection
// was made, then lost, which is a fault of the watch (1), not a failure to connect (2).
TEST_F(MonitorTest, CommandLineReportsAConnectionLostBeforeTheWatchBegan) {
    for (const char* json : {"", " --json"}) {
        SCOPED_TRACE(json);
        const HangUpAfterConnect broker;
        TempDir project;
        project.write("ParGen.xml",
                      "<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL><MQTT_Server_Port>" +
                          std::to_string(broker.port()) + "</MQTT_Server_Port></Par_Gen>");
        project.write("MQTT_Set_Topic.xml", topics_file({{"cli/hangup/level", "$VALUE$"}}));
        const ProgramRun run =
            run_program(CORVANE_CLI_PATH, "monitor " + quoted(project.path()) + " --for 30" + json);
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        if (*json) {
            const auto j = nlohmann::json::parse(run.out, nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << run.out;
            EXPECT_EQ(j["end"], "connection_lost");
            EXPECT_EQ(j["summary"]["ok"], false);
        } else {
            EXPECT_TRUE(has(run.out, "Connection lost: ")) << run.out;
        }
    }
}

TEST_F(MonitorTest, CommandLineReportsALostConnection) {
    TcpRelay relay(broker_->ports().plain);
    TempDir project;
    project.write("ParGen.xml", "<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL>"
                                "<MQTT_Server_Port>" +
                                    std::to_string(relay.port()) +
                                    "</MQTT_Server_Port><MQTT_Client_ID>cli-lost</MQTT_Client_ID>"
                                    "</Par_Gen>");
    project.write("MQTT_Set_Topic.xml", topics_file({{"cli/lost/level", "$VALUE$"}}));
    ProgramRun run;
    std::thread watch([&] {
        run = run_program(CORVANE_CLI_PATH, "monitor " + quoted(project.path()) + " --for 60");
    });
    // Cut once the broker's answers to the connection and the subscription (4 and 5 bytes) are
    // on their way: the monitor reads them before it finds the connection closed, so it has
    // been listening when it loses it.
    for (int i = 0; i < 500 && relay.bytes_to_clients() < 9; ++i)
        std::this_thread::sleep_for(20ms);
    relay.cut();
    watch.join();
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_TRUE(has(run.out, "Connection lost after")) << run.out;
    EXPECT_TRUE(has(run.out, "Result: fault: the connection was lost")) << run.out;
}

} // namespace
} // namespace corvane::test
