/*
 * Sends ICMP echo requests to one IPv4 host through IcmpSendEcho. set_host resolves the address
 * and opens the ICMP handle that send needs; stop closes it. send itself blocks until an answer
 * comes or the attempt's time is over and stores an arrival in Impl, so reply just hands out what
 * is stored there.
 */
#include "platform/icmp_echo_client.h"

#include "core/common/number_parser.h"
#include "core/update/send_ping.h"

// The order matters: iphlpapi.h after winsock2.h, icmpapi.h after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <cstring>
#include <vector>

namespace corvane::platform {

using core::EchoError;
using core::EchoReply;
using Method = IcmpEchoClient::Method;

struct IcmpEchoClient::Impl {
    Method only;
    Method used = Method::automatic;
    HANDLE icmp = INVALID_HANDLE_VALUE;
    IPAddr target = 0;
    EchoReply last;
    std::string error;
    // Remembers whether WSAStartup succeeded, because each success has to be paired with one
    // WSACleanup; getaddrinfo needs Winsock started.
    bool winsock = false;

    explicit Impl(Method m) : only(m) {
        WSADATA wsa;
        winsock = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }
    ~Impl() {
        if (winsock) WSACleanup();
    }
    void close() {
        if (icmp != INVALID_HANDLE_VALUE) IcmpCloseHandle(icmp);
        icmp = INVALID_HANDLE_VALUE;
    }
};

IcmpEchoClient::IcmpEchoClient(Method only) : impl_(std::make_unique<Impl>(only)) {}

// Impl's destructor does not close the ICMP handle, so it is closed here, before WSACleanup runs.
IcmpEchoClient::~IcmpEchoClient() {
    stop();
}

EchoError IcmpEchoClient::set_host(const std::string& host) {
    // The old handle goes first, so after a failure below send finds none and answers "no host was
    // set".
    stop();
    Impl& d = *impl_;
    d.error.clear();
    d.used = Method::automatic;
    if (core::looks_like_dotted_ipv4(host)) {
        const auto bytes = core::parse_dotted_ipv4(host);
        if (!bytes) {
            d.error = host + ": not an IPv4 address";
            return EchoError::unresolved;
        }
        std::memcpy(&d.target, bytes->data(), bytes->size());
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            d.error = host + ": the address cannot be resolved";
            return EchoError::unresolved;
        }
        // Already in network byte order, which IPAddr uses too; read before freeaddrinfo releases
        // the result.
        d.target = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
    }
    // 0.0.0.0 is no device; the boxes start with it.
    if (d.target == INADDR_ANY) {
        d.error = host + " is not a device address";
        return EchoError::unresolved;
    }
    if (d.only != Method::automatic && d.only != Method::icmp_send_echo) {
        d.error = "this way is not available here";
        return EchoError::unavailable;
    }
    d.icmp = IcmpCreateFile();
    if (d.icmp == INVALID_HANDLE_VALUE) {
        d.error = "IcmpCreateFile failed with error " + std::to_string(GetLastError());
        return EchoError::unavailable;
    }
    d.used = Method::icmp_send_echo;
    return EchoError::none;
}

// IcmpSendEcho waits for its reply itself, up to the attempt's time.
EchoError IcmpEchoClient::send(std::string_view data) {
    Impl& d = *impl_;
    d.last = {};
    if (d.icmp == INVALID_HANDLE_VALUE) {
        d.error = "no host was set";
        return EchoError::send_failed;
    }
    std::vector<char> request(data.begin(), data.end());
    // Room for one reply structure, the echoed data and 72 bytes more: a 32-byte request gets
    // sizeof(ICMP_ECHO_REPLY) + 104.
    std::vector<unsigned char> buffer(sizeof(ICMP_ECHO_REPLY) + request.size() + 8 + 64);
    const DWORD replies =
        IcmpSendEcho(d.icmp, d.target, request.data(), static_cast<WORD>(request.size()), nullptr,
                     buffer.data(), static_cast<DWORD>(buffer.size()), core::ping_attempt_ms);
    if (replies == 0) {
        const DWORD why = GetLastError();
        if (why == IP_REQ_TIMED_OUT) return EchoError::none; // no reply: the caller's wait runs out
        d.error = "IcmpSendEcho failed with error " + std::to_string(why);
        return EchoError::send_failed;
    }
    // The reply structure lies at the start of buffer and its Data points into the same buffer, so
    // the comparison has to happen before send returns.
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(buffer.data());
    // An answer with another status, such as an unreachable host, or with changed data is not
    // stored: send still returns none, and the caller sees no arrival.
    if (reply->Status == IP_SUCCESS && reply->DataSize == request.size() &&
        std::memcmp(reply->Data, request.data(), request.size()) == 0)
        d.last = {EchoReply::arrived, reply->DataSize};
    return EchoError::none;
}

EchoReply IcmpEchoClient::reply() {
    return impl_->last;
}

void IcmpEchoClient::stop() {
    impl_->close();
}

std::string IcmpEchoClient::error_text() const {
    return impl_->error;
}

IcmpEchoClient::Method IcmpEchoClient::method() const {
    return impl_->used;
}

} // namespace corvane::platform
