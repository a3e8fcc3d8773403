#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct mosquitto;

namespace corvane::test {

// A plain MQTT client for the tests, over libmosquitto, on 127.0.0.1: publishes as a converter
// would and listens as a bystander does. Used from one thread at a time; every wait ends by
// its limit.
class TestMqttClient {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    TestMqttClient(int port, const std::string& client_id);
    ~TestMqttClient(); // disconnects cleanly
    TestMqttClient(const TestMqttClient&) = delete;
    TestMqttClient& operator=(const TestMqttClient&) = delete;

    // Empty once connected; otherwise why not.
    const std::string& error() const { return error_; }

    // Publishes at QoS 1 and waits for the broker to have it.
    bool publish(const std::string& topic, const std::string& payload, bool retain = false);
    // Subscribes at QoS 1 and waits for the broker's answer.
    bool subscribe(const std::string& filter);
    // Runs the network loop until done(received()) holds or the limit is over; what done said.
    bool receive_until(const std::function<bool(const std::vector<Message>&)>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));
    const std::vector<Message>& received() const { return received_; }

private:
    bool loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

    struct Free {
        void operator()(mosquitto* m) const;
    };
    std::unique_ptr<mosquitto, Free> mosq_;
    std::string error_;
    bool connected_ = false;
    int acknowledged_mid_ = -1;
    int subscribed_mid_ = -1;
    std::vector<Message> received_;
};

} // namespace corvane::test
