// converter_sim, the converter's stand-in on the broker, run as a program against mosquitto on
// 127.0.0.1, with a test client that subscribes to what it publishes. Every wait is for an
// arrival, with a generous limit; none measures time.

#include "run_program.h"
#include "test_broker.h"
#include "test_project.h"

#include "core/image/compiler.h"
#include "core/monitor/payload_template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

constexpr auto arrival_limit = 30s;

// The publish table of every case: one row sent on a timer, two on command, one on a change and
// a second timer row that marks time for the first.
constexpr const char* topics_xml = R"(<MQTT_Set_Topic>
  <MQTT_Publish>
    <row Topic="sim/level" Retained="N" QoS="0" Template="{&quot;ch&quot;:$CHANNEL$,&#13;&#10;&quot;v&quot;:$VALUE$}" OnChange="N" OnCMD="N" OnTimer="Y" Time="1000" Channel="12" Mnemonic="level"/>
    <row Topic="sim/state" Retained="N" QoS="0" Template="state $STATUS$" OnCMD="Y" Channel="All" Mnemonic="state"/>
    <row Topic="sim/change" Retained="N" QoS="0" Template="$VALUE$" OnChange="Y" Channel="3" Mnemonic="change"/>
    <row Topic="sim/scene" Retained="N" QoS="0" Template="scene $GRP1$" OnCMD="Y" Channel="4" Mnemonic="scene"/>
    <row Topic="sim/alive" Retained="N" QoS="0" Template="alive" OnTimer="Y" Time="1000" Channel="All" Mnemonic="alive"/>
  </MQTT_Publish>
  <MQTT_Subscribe>
    <row Topic="sim/cmd" Retained="N" QoS="0" Mnemonic="commands"/>
  </MQTT_Subscribe>
</MQTT_Set_Topic>)";

constexpr const char* level_template = "{\"ch\":$CHANNEL$,\"v\":$VALUE$}";
constexpr const char* level_sample = "{\"ch\":12,\"v\":254}";

struct Message {
    std::string topic;
    std::string payload;
};

// A test client on the plain listener that takes every message under sim/ and can publish.
class Subscriber {
public:
    explicit Subscriber(int port, const char* client_id = nullptr) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(client_id, true, this);
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->note([](Subscriber& s) { s.subscribed_ = true; });
        });
        mosquitto_message_callback_set(
            mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
                std::string payload(static_cast<const char*>(m->payload),
                                    static_cast<std::size_t>(m->payloadlen));
                static_cast<Subscriber*>(self)->note([&](Subscriber& s) {
                    s.received_.push_back({m->topic, std::move(payload)});
                });
            });
        ok_ = mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
              mosquitto_subscribe(mosq_, nullptr, "sim/#", 0) == MOSQ_ERR_SUCCESS &&
              mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS &&
              wait([this] { return subscribed_; });
    }
    ~Subscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
        mosquitto_lib_cleanup();
    }

    bool ok() const { return ok_; }
    void publish(const std::string& topic, const std::string& payload) {
        mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 0, false);
    }
    // Waits until the messages received so far satisfy done; false after the arrival limit.
    bool wait_for(const std::function<bool(const std::vector<Message>&)>& done) {
        return wait([&] { return done(received_); });
    }
    bool wait_for_count(const std::string& topic, std::size_t count) {
        return wait_for([&](const std::vector<Message>& m) { return count_of(m, topic) >= count; });
    }
    std::vector<Message> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    static std::size_t count_of(const std::vector<Message>& messages, const std::string& topic) {
        return static_cast<std::size_t>(std::count_if(
            messages.begin(), messages.end(), [&](const Message& m) { return m.topic == topic; }));
    }
    std::string dump() {
        std::string text;
        for (const Message& m : received())
            text += m.topic + ": " + m.payload + "\n";
        return text;
    }

private:
    template <typename F> void note(F&& change) {
        {
            std::lock_guard lock(mutex_);
            change(*this);
        }
        changed_.notify_all();
    }
    template <typename P> bool wait(P&& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, arrival_limit, done);
    }

    mosquitto* mosq_ = nullptr;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool subscribed_ = false;
    std::vector<Message> received_;
};

// The stand-in running in the background, its output kept in a file.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args) {
        std::vector<std::string> all{CORVANE_CONVERTER_SIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = (dir_ / "out.txt").string();
        // Only calls that are safe between fork and exec in a program with threads.
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Asks it to end with a signal and gives its exit code (-1: it did not exit by itself).
    int stop(int signal = SIGTERM) {
        kill(pid_, signal);
        return wait();
    }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const { return read_text(dir_ / "out.txt"); }

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

// ParGen.xml of a case: the broker and its credentials as the bank will hold them.
struct Connection {
    std::string host = "converter-broker.invalid"; // reached only through --host
    int port = 1883;
    std::string username, password;
    bool tls = false;
    std::string server_certificate; // PEM; TLS with server authentication when given
    std::string client_certificate, client_key, client_key_password;
};

std::string par_gen(const Connection& c) {
    const auto element = [](const char* name, const std::string& value) {
        return std::string("<") + name + ">" + value + "</" + name + ">";
    };
    std::string xml = "<Par_Gen>" + element("MQTT_Server_URL", c.host) +
                      element("MQTT_Server_Port", std::to_string(c.port)) +
                      element("MQTT_Client_ID", "sim-test") + element("MQTT_Keep_Alive", "30") +
                      element("MQTT_Clean_Session", "1") + element("MQTT_WillFlag", "1") +
                      element("MQTT_Will_Topic_Name", "sim/status") +
                      element("MQTT_Will_Message", "offline") +
                      element("MQTT_Username", c.username) + element("MQTT_Password", c.password);
    if (c.tls) {
        xml += element("TLS_Enable", "1") +
               element("TLS_En_Server_Auth", c.server_certificate.empty() ? "0" : "1") +
               element("TLS_Server_Auth_Certificate", c.server_certificate);
        if (!c.client_certificate.empty())
            xml += element("TLS_En_Client_Auth", "1") +
                   element("TLS_Client_Auth_Certificate", c.client_certificate) +
                   element("TLS_Client_Auth_Key", c.client_key) +
                   element("TLS_Client_Auth_Key_Password", c.client_key_password);
    }
    return xml + "</Par_Gen>";
}

class ConverterSimTest : public BrokerSuite {
protected:
    void SetUp() override {
        BrokerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(listener_.ok()) << "the test client cannot subscribe";
    }

    // Compiles the project of a case into its bin/ folder.
    void compile(const Connection& c) {
        project_.write("ParGen.xml", par_gen(c));
        project_.write("MQTT_Set_Topic.xml", topics_xml);
        const core::CompileResult images =
            core::compile_project(core::ProjectFiles::in(project_.path()));
        ASSERT_TRUE(images) << images.reason();
        ASSERT_TRUE(core::write_bank_files(project_.path(), *images));
    }
    // The stand-in on the plain listener, the bank's address overridden.
    std::vector<std::string> on_plain(std::vector<std::string> switches) const {
        switches.insert(switches.end(),
                        {"--host", "127.0.0.1", "--port", std::to_string(broker_->ports().plain),
                         project_.path().string()});
        return switches;
    }
    // After the stand-in has ended: a marker behind everything it sent, so all of that has
    // arrived once the marker has.
    std::vector<Message> everything_sent() {
        listener_.publish("sim/marker", "end");
        EXPECT_TRUE(listener_.wait_for_count("sim/marker", 1));
        return listener_.received();
    }

    TempDir project_;
    Subscriber listener_{broker_ && problem_->empty() ? broker_->ports().plain : 0};
};

TEST_F(ConverterSimTest, SendsTheTimerRowAndAnswersACommandOnce) {
    compile({});
    SimProcess sim(on_plain({}));
    ASSERT_TRUE(listener_.wait_for_count("sim/level", 1)) << sim.output() << listener_.dump();
    // The stand-in subscribes before it sends anything, so its subscription stands by now.
    listener_.publish("sim/cmd", "go");
    ASSERT_TRUE(listener_.wait_for_count("sim/state", 1)) << sim.output() << listener_.dump();
    ASSERT_TRUE(listener_.wait_for_count("sim/level", 3)) << sim.output();
    EXPECT_EQ(sim.stop(SIGINT), 0) << sim.output();

    const std::vector<Message> sent = everything_sent();
    // Each template with the legend's samples, line breaks removed.
    const std::map<std::string, std::string> samples{{"sim/level", level_sample},
                                                     {"sim/state", "state 1"},
                                                     {"sim/scene", "scene 5"},
                                                     {"sim/alive", "alive"}};
    for (const Message& m : sent) {
        if (const auto sample = samples.find(m.topic); sample != samples.end()) {
            EXPECT_EQ(m.payload, sample->second) << m.topic;
        }
    }
    EXPECT_EQ(Subscriber::count_of(sent, "sim/state"), 1u) << "one answer per command";
    EXPECT_EQ(Subscriber::count_of(sent, "sim/scene"), 1u) << "one answer per command";
    EXPECT_EQ(Subscriber::count_of(sent, "sim/change"), 0u) << "nothing changes here";
    EXPECT_EQ(Subscriber::count_of(sent, "sim/status"), 0u) << "the will after a clean end";
    EXPECT_THAT(sim.output(),
                HasSubstr("row 3 (sim/change): sent on a change only, so never here"));
}

TEST_F(ConverterSimTest, EndsCleanlyAfterTheGivenTime) {
    compile({});
    SimProcess sim(on_plain({"--for", "2"}));
    EXPECT_EQ(sim.wait(), 0) << sim.output();
    EXPECT_THAT(sim.output(), HasSubstr("2 s are over\ndisconnected\n"));
    EXPECT_EQ(Subscriber::count_of(everything_sent(), "sim/status"), 0u) << listener_.dump();
}

TEST_F(ConverterSimTest, EndsWithTheReasonWhenTheBrokerDropsIt) {
    compile({});
    SimProcess sim(on_plain({}));
    ASSERT_TRUE(listener_.wait_for_count("sim/level", 1)) << sim.output();
    // The broker drops a client when another one connects with its client ID.
    Subscriber same_id(broker_->ports().plain, "sim-test");
    ASSERT_TRUE(same_id.ok());
    EXPECT_EQ(sim.wait(), 1) << sim.output();
    EXPECT_THAT(sim.output(), HasSubstr("the broker closed the connection"));
}

TEST_F(ConverterSimTest, MisbehavesOnRequest) {
    compile({});
    struct Case {
        const char* name;
        std::vector<std::string> switches;
        std::function<void(Subscriber&)> drive;
        std::function<void(const std::vector<Message>&)> check;
    };
    const auto command = [](Subscriber& s) {
        ASSERT_TRUE(s.wait_for_count("sim/level", 1)) << s.dump();
        s.publish("sim/cmd", "go");
        ASSERT_TRUE(s.wait_for_count("sim/scene", 1)) << s.dump();
    };
    const Case cases[] = {
        {"--skip keeps a command row away",
         {"--skip", "2"},
         command,
         // Both command rows go out in table order, row 2 first.
         [](const std::vector<Message>& sent) {
             EXPECT_EQ(Subscriber::count_of(sent, "sim/state"), 0u);
         }},
        {"--skip keeps a timer row away",
         {"--skip", "1"},
         [](Subscriber& s) { ASSERT_TRUE(s.wait_for_count("sim/alive", 3)) << s.dump(); },
         [](const std::vector<Message>& sent) {
             EXPECT_EQ(Subscriber::count_of(sent, "sim/level"), 0u);
         }},
        {"--break sends a payload that breaks the template",
         {"--break", "1", "--break", "4"},
         command,
         [](const std::vector<Message>& sent) {
             for (const Message& m : sent) {
                 if (m.topic == "sim/level") {
                     EXPECT_FALSE(core::PayloadTemplate(level_template).matches(m.payload))
                         << m.payload;
                     EXPECT_EQ(m.payload.size(), std::string(level_sample).size()) << m.payload;
                 }
                 if (m.topic == "sim/scene") {
                     EXPECT_FALSE(core::PayloadTemplate("scene $GRP1$").matches(m.payload))
                         << m.payload;
                 }
                 if (m.topic == "sim/state") {
                     EXPECT_EQ(m.payload, "state 1") << "a row not named stays as it is";
                 }
             }
         }},
        {"--late sends at three times the period",
         {"--late", "1"},
         [](Subscriber& s) { ASSERT_TRUE(s.wait_for_count("sim/level", 2)) << s.dump(); },
         // The other 1 s row marks time: at its own period the late row would come between
         // every two of its messages, at three times the period only after the third.
         [](const std::vector<Message>& sent) {
             std::size_t levels = 0, alive_before_second = 0;
             for (const Message& m : sent) {
                 if (m.topic == "sim/level" && ++levels == 2) break;
                 if (m.topic == "sim/alive") ++alive_before_second;
             }
             EXPECT_GE(alive_before_second, 3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subscriber listener(broker_->ports().plain);
        ASSERT_TRUE(listener.ok());
        SimProcess sim(on_plain(c.switches));
        c.drive(listener);
        EXPECT_EQ(sim.stop(), 0) << sim.output();
        listener.publish("sim/marker", "end");
        ASSERT_TRUE(listener.wait_for_count("sim/marker", 1));
        c.check(listener.received());
    }
}

TEST_F(ConverterSimTest, ConnectsAsTheBankSaysAndKeepsItsSecrets) {
    const BrokerPorts& p = broker_->ports();
    const auto over_tls = [&](int port, const std::string& anchor) {
        Connection c;
        c.host = "localhost";
        c.port = port;
        c.tls = true;
        c.server_certificate = broker_->pem(anchor);
        return c;
    };
    struct Case {
        const char* name;
        Connection connection;
        int exit_code;
        const char* said;
    };
    Connection password;
    password.host = "127.0.0.1";
    password.port = p.password;
    password.username = "installer";
    password.password = "s3cret";
    Connection wrong_password = password;
    wrong_password.password = "wrong";
    Connection client_key = over_tls(p.tls_client, "ca.crt");
    client_key.client_certificate = broker_->pem("client.crt");
    client_key.client_key = broker_->pem("client_enc.key");
    client_key.client_key_password = "keypass";
    Connection unchecked = over_tls(p.tls, "");
    // The password, the key's password and a line of the key itself.
    const std::string key = client_key.client_key;
    const std::size_t body = key.find('\n') + 1;
    const std::string secrets[] = {"s3cret", "keypass", "PRIVATE KEY", key.substr(body, 40)};
    const Case cases[] = {
        {"user and password", password, 0, "user \"installer\" and password"},
        {"wrong password", wrong_password, 1, "the broker refuses the connection"},
        {"TLS, the broker checked against the CA", over_tls(p.tls, "ca.crt"), 0, "over TLS,"},
        {"TLS with the client certificate and its encrypted key", client_key, 0,
         "with the client certificate"},
        {"TLS without server authentication", unchecked, 0, "without checking the broker"},
        {"TLS, a CA the broker's certificate is not from", over_tls(p.tls, "other_ca.crt"), 1,
         "the broker's certificate: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compile(c.connection);
        const std::size_t before = Subscriber::count_of(listener_.received(), "sim/level");
        SimProcess sim({project_.path().string()});
        if (c.exit_code == 0) {
            ASSERT_TRUE(listener_.wait_for_count("sim/level", before + 1)) << sim.output();
            EXPECT_EQ(sim.stop(), 0) << sim.output();
        } else {
            EXPECT_EQ(sim.wait(), c.exit_code) << sim.output();
        }
        const std::string said = sim.output();
        EXPECT_THAT(said, HasSubstr(c.said));
        for (const std::string& secret : secrets)
            EXPECT_THAT(said, Not(HasSubstr(secret)));
    }
}

TEST(ConverterSimUse, RefusesWhatTheBanksDoNotHold) {
    TempDir project;
    project.write("MQTT_Set_Topic.xml", topics_xml);
    const core::CompileResult images =
        core::compile_project(core::ProjectFiles::in(project.path()));
    ASSERT_TRUE(images) << images.reason();
    ASSERT_TRUE(core::write_bank_files(project.path(), *images));
    TempDir empty;
    struct Case {
        std::string arguments;
        int exit_code;
        const char* said;
    };
    const Case cases[] = {
        {"--skip 6 " + quoted(project.path()), 2, "--skip 6: the publish table has 5 rows"},
        {"--late 2 " + quoted(project.path()), 2, "--late 2: the row is not sent on a timer"},
        {"--break 0 " + quoted(project.path()), 2, "--break 0: not a row number"},
        {"--port 70000 " + quoted(project.path()), 2, "--port 70000: not a port number"},
        {"--for 0 " + quoted(project.path()), 2, "--for 0: not a number of seconds"},
        {"--skip 1", 2, "no folder given"},
        {quoted(empty.path()), 1, "bank1.bin"},
        // Without ParGen.xml bank 2 names no broker.
        {quoted(project.path()), 1, "bank 2 names no broker; give one with --host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = run_program(CORVANE_CONVERTER_SIM_PATH, c.arguments);
        EXPECT_EQ(run.code, c.exit_code) << run.out << run.err;
        EXPECT_THAT(run.out + run.err, HasSubstr(c.said));
    }
}

} // namespace
} // namespace corvane::test
