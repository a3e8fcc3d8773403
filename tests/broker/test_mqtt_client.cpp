#include "test_mqtt_client.h"

#include <mosquitto.h>

#include <mutex>

namespace corvane::test {

namespace {

TestMqttClient* self(void* user) {
    return static_cast<TestMqttClient*>(user);
}

} // namespace

void TestMqttClient::Free::operator()(mosquitto* m) const {
    mosquitto_destroy(m);
}

TestMqttClient::TestMqttClient(int port, const std::string& client_id) {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
    mosq_.reset(mosquitto_new(client_id.c_str(), true, this));
    if (!mosq_) {
        error_ = "mosquitto_new failed";
        return;
    }
    mosquitto* m = mosq_.get();
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The callbacks reach this client through the user data.
    mosquitto_connect_callback_set(m, [](mosquitto*, void* user, int code) {
        if (code == 0) self(user)->connected_ = true;
    });
    mosquitto_publish_callback_set(
        m, [](mosquitto*, void* user, int mid) { self(user)->acknowledged_mid_ = mid; });
    mosquitto_subscribe_callback_set(m, [](mosquitto*, void* user, int mid, int, const int*) {
        self(user)->subscribed_mid_ = mid;
    });
    mosquitto_message_callback_set(m, [](mosquitto*, void* user, const mosquitto_message* msg) {
        const auto* bytes = static_cast<const char*>(msg->payload);
        self(user)->received_.push_back(
            {msg->topic, std::string(bytes ? bytes : "", bytes ? msg->payloadlen : 0),
             msg->retain});
    });
    if (const int rc = mosquitto_connect(m, "127.0.0.1", port, 60); rc != MOSQ_ERR_SUCCESS) {
        error_ = std::string("connect: ") + mosquitto_strerror(rc);
        return;
    }
    if (!loop_until([this] { return connected_; }, std::chrono::seconds(10)))
        error_ = "the broker did not accept the connection";
}

TestMqttClient::~TestMqttClient() {
    if (connected_ && mosquitto_disconnect(mosq_.get()) == MOSQ_ERR_SUCCESS)
        mosquitto_loop(mosq_.get(), 50, 1);
}

bool TestMqttClient::loop_until(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (mosquitto_loop(mosq_.get(), 20, 1) != MOSQ_ERR_SUCCESS) return done();
    }
    return true;
}

bool TestMqttClient::publish(const std::string& topic, const std::string& payload, bool retain) {
    int mid = 0;
    if (mosquitto_publish(mosq_.get(), &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain) != MOSQ_ERR_SUCCESS)
        return false;
    return loop_until([&] { return acknowledged_mid_ == mid; }, std::chrono::seconds(10));
}

bool TestMqttClient::subscribe(const std::string& filter) {
    int mid = 0;
    if (mosquitto_subscribe(mosq_.get(), &mid, filter.c_str(), 1) != MOSQ_ERR_SUCCESS) return false;
    return loop_until([&] { return subscribed_mid_ == mid; }, std::chrono::seconds(10));
}

bool TestMqttClient::receive_until(const std::function<bool(const std::vector<Message>&)>& done,
                                   std::chrono::milliseconds limit) {
    return loop_until([&] { return done(received_); }, limit);
}

} // namespace corvane::test
