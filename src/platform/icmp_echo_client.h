#pragma once

#include "core/update/echo_client.h"

#include <memory>
#include <string>

namespace corvane::platform {

// ICMP echo requests through the system. On Linux the first way the system allows is taken:
// an unprivileged ICMP datagram socket (when net.ipv4.ping_group_range admits the user), a
// raw socket (root or CAP_NET_RAW), or the system's ping program. On Windows, IcmpSendEcho.
class IcmpEchoClient : public core::EchoClient {
public:
    enum class Method { automatic, datagram_socket, raw_socket, ping_program, icmp_send_echo };

    // only: try just this way (tests use it to reach each one); automatic tries them in order.
    explicit IcmpEchoClient(Method only = Method::automatic);
    ~IcmpEchoClient() override;
    IcmpEchoClient(const IcmpEchoClient&) = delete;
    IcmpEchoClient& operator=(const IcmpEchoClient&) = delete;

    core::EchoError set_host(const std::string& host) override;
    core::EchoError send(std::string_view data) override;
    core::EchoReply reply() override;
    void stop() override;
    std::string error_text() const override;

    // The way the last host was set up to be reached; automatic before any.
    Method method() const;
    static const char* method_name(Method method) {
        switch (method) {
        case Method::datagram_socket:
            return "ICMP datagram socket";
        case Method::raw_socket:
            return "raw socket";
        case Method::ping_program:
            return "ping program";
        case Method::icmp_send_echo:
            return "IcmpSendEcho";
        case Method::automatic:
            break;
        }
        return "none";
    }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace corvane::platform
