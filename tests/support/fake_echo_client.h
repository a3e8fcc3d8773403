#pragma once

#include "core/common/clock.h"
#include "core/update/echo_client.h"
#include "manual_clock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane::test {

// An echo client that answers from a script, on the test's clock: request i (from 0) is
// answered, reply_delay_ms after it was sent, when answers[i] says so; later requests as
// answer_rest says.
class FakeEchoClient : public core::EchoClient {
public:
    explicit FakeEchoClient(core::Clock& clock) : clock_(clock) {}

    std::vector<bool> answers;
    bool answer_rest = true;
    std::int64_t reply_delay_ms = 0;
    std::size_t reply_bytes = 15;
    core::EchoError host_error = core::EchoError::none;
    int fail_send_at = -1;         // the request number whose sending fails; -1 none
    std::function<void()> on_send; // called as each request goes out

    std::vector<std::string> hosts;
    std::vector<std::string> requests; // the data of every request sent
    int stops = 0;

    core::EchoError set_host(const std::string& host) override {
        hosts.push_back(host);
        return host_error;
    }
    core::EchoError send(std::string_view data) override {
        if (static_cast<int>(requests.size()) == fail_send_at) return core::EchoError::send_failed;
        if (on_send) on_send();
        requests.emplace_back(data);
        sent_at_ = clock_.now_ms();
        return core::EchoError::none;
    }
    core::EchoReply reply() override {
        const std::size_t i = requests.size() - 1;
        const bool answered = i < answers.size() ? answers[i] : answer_rest;
        if (!answered || clock_.now_ms() - sent_at_ < reply_delay_ms) return {};
        return {core::EchoReply::arrived, reply_bytes};
    }
    void stop() override { ++stops; }
    std::string error_text() const override {
        return host_error == core::EchoError::unavailable ? "no way to ping here" : "";
    }

private:
    core::Clock& clock_;
    std::int64_t sent_at_ = 0;
};

} // namespace corvane::test
