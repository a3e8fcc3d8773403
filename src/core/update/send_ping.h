#pragma once

#include "core/common/clock.h"
#include "core/update/echo_client.h"

#include <cstddef>
#include <string>

namespace corvane::core {

inline constexpr int ping_budget_ms = 5000; // the whole check
inline constexpr int ping_attempt_ms = 400; // the wait for one reply
inline constexpr int ping_pause_ms = 10;    // the pauses in which the windows go on
inline constexpr int ping_answers_needed = 2;

// The reachability check of the update dialog.
struct PingCheck {
    // Outcome of the last echo request: 0 none yet (or the check failed before any reply),
    // 1 a reply with data, 2 a reply without data or no reply within the wait.
    int ping_res = 0;
    // Why the last check ended before its time, if it did.
    EchoError error = EchoError::none;

    // The reply handler: sets ping_res from the data bytes the reply carried.
    void PingReply(std::size_t bytes) { ping_res = bytes > 0 ? 1 : 2; }

    // Sends echo requests carrying the address text, one at a time, each waiting up to 400 ms
    // for its reply, until two have been answered or 5 s have passed. True exactly when the
    // last request was answered with data. ping_res is not reset between requests, and an
    // address that cannot be resolved or sent to ends the check with false at once.
    bool Send_Ping(EchoClient& Ping, Clock& clock, const std::string& address);
};

} // namespace corvane::core
