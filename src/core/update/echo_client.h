#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::core {

// Why an echo request could not be made.
enum class EchoError {
    none,
    unresolved,  // the host is neither a dotted address nor a name the system knows
    send_failed, // the request could not be sent (no route, network down...)
    unavailable  // this computer lets the program send no echo request at all
};

// The state of the reply to the last echo request.
struct EchoReply {
    enum State { pending, arrived, failed };
    State state = pending;
    std::size_t bytes = 0;                    // data bytes the reply carried, when it arrived
    EchoError error = EchoError::send_failed; // why, when it failed
};

// Sends ICMP echo requests to one host, one request at a time. Nothing here waits for a
// reply: the caller polls, so its waits go through its own clock.
class EchoClient {
public:
    virtual ~EchoClient() = default;
    // Resolves the host (a dotted address or a name) for the requests that follow.
    virtual EchoError set_host(const std::string& host) = 0;
    // Sends one echo request carrying data. From now on only its own reply counts.
    virtual EchoError send(std::string_view data) = 0;
    // The reply to the last request, without waiting.
    virtual EchoReply reply() = 0;
    // Gives up on the last request and frees what it holds.
    virtual void stop() = 0;
    // The system's reason for the last error, for messages.
    virtual std::string error_text() const = 0;
};

} // namespace corvane::core
