#include "test_broker.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
#else
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
#define closesocket close
#endif

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Winsock is started once for the whole test program.
const bool winsock_started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#endif

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

Socket bound_socket(int port) {
    const Socket fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        closesocket(fd);
        return static_cast<Socket>(-1);
    }
    return fd;
}

int port_of(Socket fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool accepts(int port) {
    const Socket fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    closesocket(fd);
    return ok;
}

} // namespace

int free_port() {
    return free_ports(1).front();
}

std::vector<int> free_ports(int count) {
    // Every socket stays bound until all are chosen, so the ports differ from each other.
    std::vector<Socket> held;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        held.push_back(bound_socket(0));
        ports.push_back(port_of(held.back()));
    }
    for (const Socket fd : held)
        closesocket(fd);
    return ports;
}

SilentListener::SilentListener() {
    const Socket fd = bound_socket(0);
    listen(fd, 8);
    port_ = port_of(fd);
    fd_ = static_cast<long long>(fd);
}

SilentListener::~SilentListener() {
    closesocket(static_cast<Socket>(fd_));
}

std::string TestBroker::start() {
#ifdef _WIN32
    // The Linux broker, started for this run; Windows has no mosquitto or openssl to make one.
    const char* given = std::getenv("CORVANE_TEST_BROKER_DIR");
    if (!given || !*given)
        return "missing: no test broker; scripts/test-windows starts one and names its folder in "
               "CORVANE_TEST_BROKER_DIR";
    dir_ = given;
#else
    dir_ = own_dir_.path();
    // Another test program may take a chosen port before the broker binds it: choose again.
    std::string said;
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        std::string ports;
        for (const int port : free_ports(7))
            ports += " " + std::to_string(port);
        const std::string command = "bash '" CORVANE_SERVE_TEST_BROKER "' '" + dir_.string() + "'" +
                                    ports + " >'" + (dir_ / "serve.log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        if (fs::exists(dir_ / "mosquitto.pid")) pid_ = std::stol(read_text(dir_ / "mosquitto.pid"));
        started = status == 0;
        if (started) break;
        said = read_text(dir_ / "serve.log");
        if (said.starts_with("missing:")) return said;
        if (said.find("Address already in use") == std::string::npos)
            return "the broker did not start:\n" + said;
        pid_ = -1; // that broker stopped at once
    }
    if (!started) return "the broker did not start:\n" + said;
#endif
    if (!fs::exists(dir_ / "ports.txt")) return "no ports.txt in " + dir_.string();
    std::istringstream in(read_text(dir_ / "ports.txt"));
    in >> ports_.plain >> ports_.password >> ports_.tls >> ports_.tls_client >>
        ports_.tls_expired >> ports_.tls_other_name >> ports_.strict_id;
    if (!in) return "no ports in " + (dir_ / "ports.txt").string();
    for (int i = 0; i < 250; ++i) {
        if (accepts(ports_.plain)) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "the broker does not listen on " + std::to_string(ports_.plain) + ":\n" + log();
}

TestBroker::~TestBroker() {
#ifndef _WIN32
    if (pid_ > 0) {
        kill(static_cast<pid_t>(pid_), SIGTERM);
        // The broker is no child of ours (the script that started it has ended): wait until it
        // is gone, so the next test program finds its ports free.
        for (int i = 0; i < 200 && kill(static_cast<pid_t>(pid_), 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
#endif
}

std::string TestBroker::pem(const std::string& name) const {
    return read_text(dir_ / name);
}

// A log may not exist yet: when a certificate step fails, mosquitto.log has not been created. Such
// a file is left out.
std::string TestBroker::log() const {
    std::string text;
    for (const char* name : {"tools.log", "mosquitto.log"})
        if (fs::exists(dir_ / name)) text += read_text(dir_ / name);
    return text;
}

namespace {

bool receive_exactly(Socket fd, char* into, std::size_t n) {
    while (n > 0) {
        const auto got = recv(fd, into, static_cast<int>(n), 0);
        if (got <= 0) return false;
        into += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads one MQTT packet whole: its first byte, the remaining length, and that many bytes.
bool receive_packet(Socket fd) {
    char byte = 0;
    if (!receive_exactly(fd, &byte, 1)) return false;
    std::size_t length = 0;
    for (int shift = 0; shift < 28; shift += 7) {
        if (!receive_exactly(fd, &byte, 1)) return false;
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) break;
    }
    std::vector<char> rest(length);
    return length == 0 || receive_exactly(fd, rest.data(), length);
}

} // namespace

HangUpAfterConnect::HangUpAfterConnect() {
    const Socket fd = bound_socket(0);
    listen(fd, 8);
    port_ = port_of(fd);
    listener_ = static_cast<long long>(fd);
    thread_ = std::thread([fd] {
        const Socket client = accept(fd, nullptr, nullptr);
        if (client == static_cast<Socket>(-1)) return;
        // CONNACK: session not present, connection accepted.
        const char connack[] = {0x20, 0x02, 0x00, 0x00};
        if (receive_packet(client)) {
            send(client, connack, sizeof connack, 0);
            receive_packet(client);
        }
        closesocket(client);
    });
}

HangUpAfterConnect::~HangUpAfterConnect() {
    // A listener closed under a waiting accept() may leave it waiting: a connection ends it.
    accepts(port_);
    thread_.join();
    closesocket(static_cast<Socket>(listener_));
}

TcpRelay::TcpRelay(int target_port) {
    const Socket fd = bound_socket(0);
    listen(fd, 8);
    port_ = port_of(fd);
    listener_ = static_cast<long long>(fd);
    thread_ = std::thread([this, target_port] { serve(target_port); });
}

TcpRelay::~TcpRelay() {
    stop_ = true;
    thread_.join();
    closesocket(static_cast<Socket>(listener_));
}

void TcpRelay::cut() {
    cut_ = true;
    while (!closed_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A send to a connection the other side closed fails rather than raising SIGPIPE.
#ifdef MSG_NOSIGNAL
constexpr int no_signal = MSG_NOSIGNAL;
#else
constexpr int no_signal = 0;
#endif

void TcpRelay::serve(int target_port) {
    const auto listener = static_cast<Socket>(listener_);
    std::vector<std::pair<Socket, Socket>> pairs; // the client's side, the target's side
    const auto close_all = [&pairs] {
        for (const auto& [a, b] : pairs) {
            closesocket(a);
            closesocket(b);
        }
        pairs.clear();
    };
    while (!stop_) {
        if (cut_) {
            close_all();
            closed_ = true;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        Socket highest = listener;
        for (const auto& [a, b] : pairs) {
            FD_SET(a, &readable);
            FD_SET(b, &readable);
            highest = std::max({highest, a, b});
        }
        timeval wait{0, 20000};
        if (select(static_cast<int>(highest) + 1, &readable, nullptr, nullptr, &wait) <= 0)
            continue;
        if (FD_ISSET(listener, &readable)) {
            const Socket client = accept(listener, nullptr, nullptr);
            const Socket target = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = loopback(target_port);
            if (connect(target, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                pairs.emplace_back(client, target);
            } else {
                closesocket(client);
                closesocket(target);
            }
        }
        for (std::size_t i = 0; i < pairs.size();) {
            bool open = true;
            for (const auto& [from, to] : {pairs[i], std::pair(pairs[i].second, pairs[i].first)}) {
                if (!open || !FD_ISSET(from, &readable)) continue;
                char buffer[16384];
                const auto n = recv(from, buffer, sizeof buffer, 0);
                open = n > 0 && send(to, buffer, n, no_signal) == n;
                if (open && from == pairs[i].second) to_clients_ += static_cast<std::size_t>(n);
            }
            if (open) {
                ++i;
                continue;
            }
            closesocket(pairs[i].first);
            closesocket(pairs[i].second);
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    close_all();
}

bool under_wine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace corvane::test
