/*
 * Sends ICMP echo requests to one IPv4 host and looks for the answers without blocking on them.
 * set_host resolves the address and settles on a socket or the ping program; send then starts one
 * request, and reply is called repeatedly while its state is pending. Impl holds what these calls
 * share: the socket or child process, and the sequence number and payload by which an answer is
 * recognised. After stop, a further request over a socket needs set_host again.
 */
#include "platform/icmp_echo_client.h"

#include "core/common/number_parser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netdb.h>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace corvane::platform {

namespace fs = std::filesystem;
using core::EchoError;
using core::EchoReply;
using Method = IcmpEchoClient::Method;

namespace {

constexpr std::uint8_t icmp_echo_reply = 0;
constexpr std::uint8_t icmp_echo_request = 8;
constexpr std::size_t icmp_header_size = 8;
// iputils ping takes a pad pattern of at most 16 bytes.
constexpr std::size_t ping_pattern_max = 16;

// Adds the bytes up as big-endian 16-bit words, folds the carries back in and inverts the result.
// The header 08 00 00 00 00 01 00 02 sums to 0x0803 and gives 0xF7FC. The checksum field must be
// zero while this runs.
std::uint16_t internet_checksum(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 0x0001.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::string system_error(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The system's ping program, from the usual system folders first, then the search path.
fs::path find_ping_program() {
    std::vector<fs::path> folders = {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/run/wrappers/bin"};
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            // Empty and relative entries are skipped, since they would make the program found
            // depend on the current folder.
            if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    for (const fs::path& folder : folders) {
        fs::path candidate = folder / "ping";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string hex_of(std::string_view data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : data) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed;
        // 0xAB gives 'a' then 'b'.
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

} // namespace

// The state behind one client. At most one of fd and child is in use at a time, and there is no
// destructor to release them, so stop() must run before it goes.
struct IcmpEchoClient::Impl {
    Method only;
    Method used = Method::automatic;
    sockaddr_in target{};
    std::string numeric; // the resolved address, dotted
    int fd = -1;
    fs::path ping_program;
    pid_t child = -1;
    int child_errors = -1; // read end of the ping program's error output
    std::uint16_t id = 0;
    std::uint16_t sequence = 0;
    std::string data; // the payload of the last request
    EchoReply last;
    std::string error;

    // Random starting values make it unlikely that another program's echo traffic, which a raw
    // socket also sees, matches this client's requests.
    explicit Impl(Method m) : only(m) {
        std::random_device random;
        id = static_cast<std::uint16_t>(random());
        sequence = static_cast<std::uint16_t>(random());
    }

    void close_socket() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void end_child() {
        // The test matters: kill with -1 would signal every process the user may signal. The wait
        // collects the child, so that no zombie stays behind.
        if (child > 0) {
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        child = -1;
        if (child_errors >= 0) ::close(child_errors);
        child_errors = -1;
    }

    bool open_socket(int type, const char* what, std::string& reasons) {
        // Non-blocking, so that read_socket returns once the queue is empty; close-on-exec, so
        // that started programs do not inherit it.
        fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) return true;
        reasons += system_error(what, errno) + "; ";
        return false;
    }

    // Sets up the first way this computer allows, or the one asked for.
    bool choose_method() {
        std::string reasons;
        const auto allowed = [&](Method m) { return only == Method::automatic || only == m; };
        if (allowed(Method::datagram_socket) &&
            open_socket(SOCK_DGRAM, "no ICMP datagram socket", reasons)) {
            used = Method::datagram_socket;
            return true;
        }
        if (allowed(Method::raw_socket) && open_socket(SOCK_RAW, "no raw socket", reasons)) {
            used = Method::raw_socket;
            return true;
        }
        if (allowed(Method::ping_program)) {
            ping_program = find_ping_program();
            if (!ping_program.empty()) {
                used = Method::ping_program;
                return true;
            }
            reasons += "no ping program found; ";
        }
        // With no way tried, as when only is icmp_send_echo, there are no reasons to show.
        // Otherwise the last "; " is cut off.
        error = reasons.empty() ? std::string("this way is not available here")
                                : reasons.substr(0, reasons.size() - 2);
        return false;
    }

    EchoError send_on_socket() {
        // The vector starts zeroed, which leaves the code at 0 and the checksum field at 0 until
        // the sum has been taken.
        std::vector<std::uint8_t> packet(icmp_header_size + data.size());
        packet[0] = icmp_echo_request;
        packet[4] = static_cast<std::uint8_t>(id >> 8);
        packet[5] = static_cast<std::uint8_t>(id);
        packet[6] = static_cast<std::uint8_t>(sequence >> 8);
        packet[7] = static_cast<std::uint8_t>(sequence);
        std::memcpy(packet.data() + icmp_header_size, data.data(), data.size());
        // The kernel fills in the identifier and checksum of a datagram socket itself.
        const std::uint16_t sum = internet_checksum(packet.data(), packet.size());
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum);
        const ssize_t sent = sendto(fd, packet.data(), packet.size(), 0,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (sent < 0) {
            error = system_error(("cannot send to " + numeric).c_str(), errno);
            return EchoError::send_failed;
        }
        return EchoError::none;
    }

    EchoError send_with_program() {
        // An earlier request's child and pipe go first, because child and child_errors hold just
        // one of each.
        end_child();
        std::vector<std::string> args = {ping_program.string(), "-n", "-q", "-c", "1", "-W", "1"};
        // A payload of 1 to 16 bytes is passed as size and hex pattern: "AB" becomes -s 2 -p 4142,
        // so the pattern fills the packet exactly once.
        if (!data.empty() && data.size() <= ping_pattern_max) {
            args.insert(args.end(), {"-s", std::to_string(data.size()), "-p", hex_of(data)});
        }
        args.push_back(numeric);
        // The pointers lead into the strings of args, so args must stay unchanged until
        // posix_spawn has returned. The closing null pointer marks the end of the list.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        // Its messages in English, so that a refusal to ping can be told from a failed request.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (!entry.starts_with("LC_ALL=") && !entry.starts_with("LANGUAGE=")) env.push_back(*e);
        }
        std::string c_locale = "LC_ALL=C";
        env.push_back(c_locale.data());
        env.push_back(nullptr);

        // Both ends are close-on-exec, so the program keeps just the copy that dup2 makes as its
        // standard error.
        int errors[2];
        if (pipe2(errors, O_CLOEXEC) != 0) {
            error = system_error("cannot start the ping program", errno);
            return EchoError::send_failed;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        const int failed =
            posix_spawn(&child, ping_program.c_str(), &actions, nullptr, argv.data(), env.data());
        // The parent's copy of the write end is closed next; while it stayed open, program_errors
        // would never reach the end of the output and would block.
        posix_spawn_file_actions_destroy(&actions);
        ::close(errors[1]);
        child_errors = errors[0];
        if (failed != 0) {
            // After a failed spawn the value of child is unspecified, and end_child must not
            // signal it. The pipe's read end stays in child_errors for end_child to close.
            child = -1;
            error = system_error("cannot start the ping program", failed);
            return EchoError::send_failed;
        }
        return EchoError::none;
    }

    // Reads what has arrived on the socket and keeps the reply to the last request, if any.
    void read_socket() {
        std::uint8_t buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &from_size);
            if (got < 0) return; // nothing more now; errors from the network are not replies
            std::size_t offset = 0;
            if (used == Method::raw_socket) {
                // A raw socket sees every ICMP packet with its IP header, our own requests too.
                if (got < 20) continue;
                // The low four bits of the first byte give the IP header length in 32-bit words:
                // 0x45 means 5 * 4 = 20 bytes.
                offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
                if (from.sin_addr.s_addr != target.sin_addr.s_addr) continue;
            }
            const std::size_t size = static_cast<std::size_t>(got);
            if (size < offset + icmp_header_size) continue;
            const std::uint8_t* icmp = buffer + offset;
            const std::uint16_t their_id = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
            const std::uint16_t their_seq = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
            const std::string_view payload(reinterpret_cast<const char*>(icmp + icmp_header_size),
                                           size - offset - icmp_header_size);
            // A late reply to an earlier request has another sequence number, and the payload must
            // come back unchanged.
            if (icmp[0] != icmp_echo_reply || their_seq != sequence || payload != data) continue;
            // Not checked on a datagram socket: the kernel has put its own identifier there and
            // delivers just that socket's replies.
            if (used == Method::raw_socket && their_id != id) continue;
            last = {EchoReply::arrived, payload.size()};
        }
    }

    void read_program() {
        int status = 0;
        // Does not wait: 0 means the program is still running, and last stays pending for the next
        // call.
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == 0) return;
        // Nothing is left to collect, and the process number may be given to another process, so
        // end_child must not kill it.
        child = -1;
        if (r < 0 || !WIFEXITED(status)) {
            last.state = EchoReply::failed;
            error = "the ping program ended unexpectedly";
        } else if (WEXITSTATUS(status) == 0) {
            // The program reports an answer, not its bytes: the request carried data.
            last = {EchoReply::arrived, data.empty() ? std::size_t{56} : data.size()};
        } else if (WEXITSTATUS(status) != 1) {
            // 1 is "no reply", which the caller's own wait turns into a timeout.
            std::string said = program_errors();
            last.state = EchoReply::failed;
            // A ping program without the right to ping cannot tell anything about the address.
            if (said.find("Operation not permitted") != std::string::npos ||
                said.find("Permission denied") != std::string::npos)
                last.error = EchoError::unavailable;
            while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
                said.pop_back();
            error = "the ping program failed with status " + std::to_string(WEXITSTATUS(status)) +
                    (said.empty() ? "" : ": " + said);
        }
        // With child already at -1 this just closes the pipe, so it has to come after
        // program_errors has read it. After status 1 last remains pending, and later calls to
        // reply() find neither socket nor child to read.
        end_child();
    }

    // What the ended ping program wrote to its error output.
    std::string program_errors() {
        std::string out;
        char buffer[512];
        ssize_t got = 0;
        // The limit is tested before each read, so the text can reach 4095 + 512 = 4607 bytes.
        while (out.size() < 4096 && (got = read(child_errors, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(got));
        return out;
    }
};

IcmpEchoClient::IcmpEchoClient(Method only) : impl_(std::make_unique<Impl>(only)) {}

IcmpEchoClient::~IcmpEchoClient() {
    stop();
}

EchoError IcmpEchoClient::set_host(const std::string& host) {
    // Releases the previous host's socket or child first. With used back at automatic, a failure
    // below leaves send answering "no host was set".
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
        d.target = {};
        d.target.sin_family = AF_INET;
        std::memcpy(&d.target.sin_addr, bytes->data(), bytes->size());
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        const int failed = getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (failed != 0 || !found) {
            d.error = host + ": " + gai_strerror(failed);
            return EchoError::unresolved;
        }
        // Takes the first address. The cast holds because the hints ask for AF_INET, and the copy
        // must precede freeaddrinfo.
        d.target = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        freeaddrinfo(found);
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &d.target.sin_addr, text, sizeof text);
    d.numeric = text;
    // Linux answers 0.0.0.0 from the computer itself: that is no device.
    if (d.target.sin_addr.s_addr == htonl(INADDR_ANY)) {
        d.error = host + " is not a device address";
        return EchoError::unresolved;
    }
    return d.choose_method() ? EchoError::none : EchoError::unavailable;
}

EchoError IcmpEchoClient::send(std::string_view data) {
    Impl& d = *impl_;
    d.data = std::string(data);
    d.last = {};
    // Moves on before sending, so that even equal payloads make distinguishable requests; 65535
    // wraps to 0.
    ++d.sequence;
    switch (d.used) {
    case Method::datagram_socket:
    case Method::raw_socket:
        return d.send_on_socket();
    case Method::ping_program:
        return d.send_with_program();
    default:
        d.error = "no host was set";
        return EchoError::send_failed;
    }
}

EchoReply IcmpEchoClient::reply() {
    Impl& d = *impl_;
    if (d.last.state != EchoReply::pending) return d.last;
    if (d.fd >= 0)
        d.read_socket();
    else if (d.child > 0)
        d.read_program();
    return d.last;
}

void IcmpEchoClient::stop() {
    impl_->close_socket();
    impl_->end_child();
}

std::string IcmpEchoClient::error_text() const {
    return impl_->error;
}

IcmpEchoClient::Method IcmpEchoClient::method() const {
    return impl_->used;
}

} // namespace corvane::platform
