// The ICMP echo client against the loopback address, through each way this computer allows.
// Echo requests from tests go to 127.0.0.1 only.

#include "core/update/send_ping.h"
#include "platform/icmp_echo_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace corvane::platform {
namespace {

using Method = IcmpEchoClient::Method;

// Sends real echo requests to the loopback address, first with each method forced in turn and then
// with the client's own choice, and checks which host texts are refused. PingCheck drives the
// client and takes its time from this clock, which counts milliseconds from its own construction.
// Each attempt therefore makes a new clock, and now_ms() afterwards is the duration of that
// attempt.
class SteadyClock : public core::Clock {
public:
    std::int64_t now_ms() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    }
    void pause_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

TEST(IcmpEcho, LoopbackAnswersThroughEveryAvailableWay) {
    int available = 0;
    for (const Method method : {Method::datagram_socket, Method::raw_socket, Method::ping_program,
                                Method::icmp_send_echo}) {
        SCOPED_TRACE(IcmpEchoClient::method_name(method));
        IcmpEchoClient client(method);
        SteadyClock clock;
        core::PingCheck check;
        const bool answered = check.Send_Ping(client, clock, "127.0.0.1");
        // A method this computer does not offer is reported and passed over, not failed; only the
        // methods that work are counted.
        if (check.error == core::EchoError::unavailable) {
            std::cout << "  " << IcmpEchoClient::method_name(method) << ": not available here ("
                      << client.error_text() << ")\n";
            continue;
        }
        ++available;
        EXPECT_TRUE(answered) << client.error_text();
        EXPECT_EQ(check.ping_res, 1);
        EXPECT_EQ(client.method(), method);
        EXPECT_LT(clock.now_ms(), 1000) << "two answers end the check";
        std::cout << "  " << IcmpEchoClient::method_name(method) << ": 127.0.0.1 answered in "
                  << clock.now_ms() << " ms\n";
    }
    // GTEST_SKIP leaves the test here, so the default client below runs only when at least one
    // method worked.
    if (available == 0) GTEST_SKIP() << "this computer allows no way to send echo requests";

    IcmpEchoClient client;
    SteadyClock clock;
    core::PingCheck check;
    EXPECT_TRUE(check.Send_Ping(client, clock, "127.0.0.1")) << client.error_text();
    std::cout << "  the configurator uses: " << IcmpEchoClient::method_name(client.method())
              << "\n";
    // The chosen method is also recorded in the test report.
    RecordProperty("method", IcmpEchoClient::method_name(client.method()));
}

TEST(IcmpEcho, AnyAddressIsNoDevice) {
    // Linux answers 0.0.0.0 from the computer itself; the boxes start as 0.0.0.0.
    IcmpEchoClient client;
    SteadyClock clock;
    core::PingCheck check;
    EXPECT_FALSE(check.Send_Ping(client, clock, "0.0.0.0"));
    EXPECT_EQ(check.error, core::EchoError::unresolved);
    EXPECT_EQ(check.ping_res, 0);
}

TEST(IcmpEcho, DottedTextIsReadAsAnAddressNeverLookedUp) {
    // Digits and dots only: four decimal numbers 0 to 255 or nothing; no name lookup is made.
    IcmpEchoClient client;
    // In turn: a number above 255, a leading zero, an empty part, three parts, five parts and no
    // digits at all.
    for (const char* text : {"300.1.1.1", "010.0.0.1", "192..1.1", "1.2.3", "1.2.3.4.5", "...."}) {
        EXPECT_EQ(client.set_host(text), core::EchoError::unresolved) << text;
        EXPECT_FALSE(client.error_text().empty()) << text;
    }
    // Compared with unresolved instead of none, because a valid address may still meet a computer
    // without any way to ping.
    EXPECT_NE(client.set_host("127.0.0.1"), core::EchoError::unresolved);
}

} // namespace
} // namespace corvane::platform
