// corvane-cli monitor watching converter_sim, both run as programs against mosquitto on
// 127.0.0.1: the stand-in publishes a small project's table from its banks, soundly or
// misbehaving on request, and the monitor must say row by row what it did. The cases run side
// by side, each on topics and client IDs of its own, so the whole takes about as long as the
// longest watch. Every wait is for an arrival or an exit, with a generous limit.

#include "run_program.h"
#include "test_broker.h"
#include "test_mqtt_client.h"
#include "test_project.h"

#include "core/image/compiler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The publish table of every case, under a prefix of the case's own: two rows on a 1 s timer,
// one answering a command and one sent only on a change, which the stand-in never sends.
std::string topics_xml(const std::string& prefix) {
    return "<MQTT_Set_Topic><MQTT_Publish>"
           "<row Topic=\"" +
           prefix +
           "/level\" Retained=\"N\" QoS=\"0\" "
           "Template=\"{&quot;ch&quot;:$CHANNEL$,&quot;v&quot;:$VALUE$}\" OnChange=\"N\" "
           "OnCMD=\"N\" OnTimer=\"Y\" Time=\"1000\" Channel=\"12\" Mnemonic=\"level\"/>"
           "<row Topic=\"" +
           prefix +
           "/alive\" Retained=\"N\" QoS=\"0\" Template=\"alive\" OnTimer=\"Y\" Time=\"1000\" "
           "Channel=\"All\" Mnemonic=\"alive\"/>"
           "<row Topic=\"" +
           prefix +
           "/state\" Retained=\"N\" QoS=\"0\" Template=\"state $STATUS$\" OnCMD=\"Y\" "
           "Channel=\"All\" Mnemonic=\"state\"/>"
           "<row Topic=\"" +
           prefix +
           "/change\" Retained=\"N\" QoS=\"0\" Template=\"$VALUE$\" OnChange=\"Y\" "
           "Channel=\"3\" Mnemonic=\"change\"/>"
           "</MQTT_Publish><MQTT_Subscribe><row Topic=\"" +
           prefix +
           "/cmd\" Retained=\"N\" QoS=\"0\" Mnemonic=\"commands\"/></MQTT_Subscribe>"
           "</MQTT_Set_Topic>";
}

// The converter's broker as both programs read it from the project: the plain listener.
std::string par_gen(int port, const std::string& client_id) {
    return "<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL><MQTT_Server_Port>" +
           std::to_string(port) + "</MQTT_Server_Port><MQTT_Client_ID>" + client_id +
           "</MQTT_Client_ID><MQTT_Keep_Alive>30</MQTT_Keep_Alive></Par_Gen>";
}

struct Case {
    const char* name;
    std::string sim_switches;
    int watch_s; // the monitor's --for
    int code;    // the monitor's exit code
    std::array<const char*, 4> states;
    std::function<void(const json& level_row)> check; // row 1, the one the switches aim at
};

// What one case left: both programs' runs, or why they could not run.
struct Outcome {
    std::string problem;
    ProgramRun sim, monitor;
};

class MonitorSimTest : public BrokerSuite {
protected:
    // Compiles the case's project, starts the stand-in on it, and once its first message is on
    // the broker watches with corvane-cli monitor, while a command goes to the stand-in every
    // half second.
    static Outcome run_case(const Case& c, int number) {
        Outcome o;
        const int port = broker_->ports().plain;
        const std::string prefix = "pair/" + std::to_string(number);
        const std::string id = "pair-" + std::to_string(number);
        TempDir project;
        project.write("ParGen.xml", par_gen(port, id + "-converter"));
        project.write("MQTT_Set_Topic.xml", topics_xml(prefix));
        const core::CompileResult images =
            core::compile_project(core::ProjectFiles::in(project.path()));
        if (!images) return {"compile: " + images.reason(), {}, {}};
        if (!core::write_bank_files(project.path(), *images)) return {"banks not written", {}, {}};

        TestMqttClient listener(port, id + "-listener");
        if (!listener.error().empty() || !listener.subscribe(prefix + "/alive"))
            return {"the listener cannot subscribe: " + listener.error(), {}, {}};
        // The stand-in outlasts the monitor's connection and watch by a wide margin.
        std::thread sim([&] {
            o.sim = run_program(CORVANE_CONVERTER_SIM_PATH, c.sim_switches + " --for " +
                                                                std::to_string(c.watch_s + 6) +
                                                                " " + quoted(project.path()));
        });
        if (listener.receive_until([](const auto& got) { return !got.empty(); }, 30s)) {
            std::atomic<bool> watching{true};
            std::thread commands([&] {
                TestMqttClient commander(port, id + "-commander");
                while (watching) {
                    commander.publish(prefix + "/cmd", "go");
                    std::this_thread::sleep_for(500ms);
                }
            });
            o.monitor =
                run_program(CORVANE_CLI_PATH, "monitor " + quoted(project.path()) +
                                                  " --json --for " + std::to_string(c.watch_s));
            watching = false;
            commands.join();
        } else {
            o.problem = "the stand-in sent nothing";
        }
        sim.join();
        return o;
    }
};

TEST_F(MonitorSimTest, MonitorSaysHowTheStandInPublishes) {
    // The watch is long enough for the monitor's lateness limit on a 1 s row (2.5 s) to pass
    // wherever the stand-in's sends fall; --late needs room for a 3 s gap after the first one.
    const Case cases[] = {
        {"a sound converter: every timer row on time",
         "",
         3,
         0,
         {"seen", "seen", "seen", "not_seen"},
         [](const json& row) {
             EXPECT_GE(row["count"], 2);
             EXPECT_EQ(row["late_waits"], 0);
             EXPECT_EQ(row["last_payload"], "{\"ch\":12,\"v\":254}");
         }},
        {"--skip: the row is never seen and turns late",
         "--skip 1",
         3,
         1,
         {"late", "seen", "seen", "not_seen"},
         [](const json& row) {
             EXPECT_EQ(row["count"], 0);
             EXPECT_EQ(row["last_payload"], nullptr);
         }},
        {"--late: the row comes, but at three times its period",
         "--late 1",
         6,
         1,
         {"late", "seen", "seen", "not_seen"},
         [](const json& row) {
             EXPECT_GE(row["count"], 1);
             EXPECT_EQ(row["mismatches"], 0);
         }},
        {"--break: the row's payload departs from its template at the first byte",
         "--break 1",
         3,
         1,
         {"mismatched", "seen", "seen", "not_seen"},
         [](const json& row) {
             EXPECT_EQ(row["last_payload"], "#\"ch\":12,\"v\":254}");
             EXPECT_EQ(row["difference"]["offset"], 0);
             EXPECT_EQ(row["difference"]["expected"], "{\"ch\":");
         }},
    };
    constexpr std::size_t count = std::size(cases);
    std::array<Outcome, count> outcomes;
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < count; ++i)
        runs.emplace_back([&, i] { outcomes[i] = run_case(cases[i], static_cast<int>(i) + 1); });
    for (std::thread& t : runs)
        t.join();

    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(c.name);
        const std::string said = "monitor:\n" + o.monitor.out + o.monitor.err +
                                 "\nconverter_sim:\n" + o.sim.out + o.sim.err;
        ASSERT_EQ(o.problem, "") << said;
        EXPECT_EQ(o.sim.code, 0) << "the stand-in ran to its end: " << said;
        EXPECT_EQ(o.monitor.code, c.code) << said;
        EXPECT_EQ(o.monitor.err, "");
        const json j = json::parse(o.monitor.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << said;
        EXPECT_EQ(j["connection"]["outcome"], "connected");
        EXPECT_EQ(j["end"], "time_up");
        EXPECT_EQ(j["summary"]["ok"], c.code == 0);
        EXPECT_EQ(j["unexpected"].size(), 0u);
        ASSERT_EQ(j["rows"].size(), c.states.size()) << said;
        for (std::size_t r = 0; r < c.states.size(); ++r)
            EXPECT_EQ(j["rows"][r].value("state", ""), c.states[r]) << "row " << r + 1 << "\n"
                                                                    << said;
        EXPECT_EQ(j["rows"][2]["last_payload"], "state 1") << "the answer to a command";
        c.check(j["rows"][0]);
    }
}

} // namespace
} // namespace corvane::test
