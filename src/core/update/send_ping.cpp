#include "core/update/send_ping.h"

namespace corvane::core {

bool PingCheck::Send_Ping(EchoClient& Ping, Clock& clock, const std::string& address) {
    ping_res = 0;
    error = EchoError::none;
    const std::int64_t start = clock.now_ms();
    const auto give_up = [&](EchoError why) {
        error = why;
        Ping.stop();
        return false;
    };
    if (const EchoError e = Ping.set_host(address); e != EchoError::none) return give_up(e);

    int answers = 0;
    for (;;) {
        const std::int64_t attempt = clock.now_ms();
        if (const EchoError e = Ping.send(address); e != EchoError::none) return give_up(e);
        // The request's own wait: polled in short pauses, so the windows keep repainting.
        EchoReply reply = Ping.reply();
        while (reply.state == EchoReply::pending && clock.now_ms() - attempt <= ping_attempt_ms) {
            clock.pause_ms(ping_pause_ms);
            reply = Ping.reply();
        }
        if (reply.state == EchoReply::failed) return give_up(reply.error);
        // No reply within the wait counts as a reply without data.
        PingReply(reply.state == EchoReply::arrived ? reply.bytes : 0);

        if (ping_res == 1 && ++answers >= ping_answers_needed) break;
        if (clock.now_ms() - start > ping_budget_ms) break;
    }
    Ping.stop();
    return ping_res == 1;
}

} // namespace corvane::core
