/*
 * Sets up a real mosquitto broker in a temporary folder and offers small socket helpers for the
 * tests. start() works in a fixed order: it looks for the tools, makes the certificates and the
 * password file, picks the ports, writes the configuration, spawns the process and polls until it
 * accepts connections. Later steps read files the earlier ones wrote. Failures come back as text,
 * with the tools' log where there is one. pid_ links start() to the destructor: it is positive
 * only while there is a child process to stop.
 */
#include "test_broker.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that mosquitto
// inherits the environment of the test.
extern char** environ;

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

// Port 0 makes the kernel choose a free port. The socket is bound but does not listen yet, and the
// caller must close it. Returns -1 when the port cannot be bound.
int bound_socket(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Asks the kernel which port the socket got, the only way to learn it after binding to port 0. The
// answer is in network byte order, hence ntohs.
int port_of(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A successful connect proves that somebody listens. The connection is closed at once, without
// sending a byte of MQTT.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

bool found(const char* program) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
        if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Gives the full path because posix_spawn, unlike posix_spawnp, does not search PATH. Empty when
// mosquitto is in neither folder.
std::string mosquitto_path() {
    for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

} // namespace

// Closing the socket gives the port back, so it is free but not reserved. The socket never had a
// connection, so the port can be bound again at once.
int free_port() {
    const int fd = bound_socket(0);
    const int port = port_of(fd);
    close(fd);
    return port;
}

// accept() is never called. Up to the backlog of 8, connections wait in the kernel's queue, where
// the client sees them as established.
SilentListener::SilentListener() {
    fd_ = bound_socket(0);
    listen(fd_, 8);
    port_ = port_of(fd_);
}

SilentListener::~SilentListener() {
    close(fd_);
}

std::string TestBroker::start() {
    const std::string mosquitto = mosquitto_path();
    if (mosquitto.empty()) return "missing: mosquitto is not installed";
    if (!found("openssl")) return "missing: openssl is not installed";
    if (!found("mosquitto_passwd")) return "missing: mosquitto_passwd is not installed";

    // The certificates: EC keys, quick to make.
    const fs::path d = dir_.path();
    // The paths are relative, so openssl must run inside this folder. copy_extensions carries the
    // subjectAltName from the request into the certificate; without it the names to check would be
    // lost. unique_subject = no allows CN=localhost to be signed twice, for server.crt and for
    // expired.crt.
    dir_.write("ca.cnf", "[ca]\ndefault_ca = test\n[test]\ndir = .\ndatabase = index.txt\n"
                         "new_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                         "policy = any\ncopy_extensions = copy\nunique_subject = "
                         "no\n[any]\ncommonName = supplied\n");
    // openssl ca keeps its records in these two files and expects both to exist before the first
    // signing.
    dir_.write("index.txt", "");
    dir_.write("serial", "01\n");
    // -nodes leaves the private keys unencrypted, so mosquitto can load them without asking for a
    // password.
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The order matters: a CA comes before what it signs, and a request before its certificate.
    // server.csr is signed twice, once with valid dates and once with dates in the past, so both
    // certificates fit server.key.
    const std::string steps[] = {
        "openssl req -x509 " + key +
            " -keyout ca.key -out ca.crt -subj /CN=Corvane-Test-CA -days 30",
        "openssl req -x509 " + key +
            " -keyout other_ca.key -out other_ca.crt -subj /CN=Other-CA -days 30",
        "openssl req " + key +
            " -keyout server.key -out server.csr -subj /CN=localhost"
            " -addext subjectAltName=DNS:localhost,IP:127.0.0.1",
        // Commands too long for one line are split literals, not missing commas.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -in server.csr"
        " -out server.crt -days 30 -notext",
        "openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -in server.csr"
        " -out expired.crt -startdate 20200101000000Z -enddate 20200201000000Z -notext",
        "openssl req " + key +
            " -keyout other.key -out other.csr -subj /CN=broker.example"
            " -addext subjectAltName=DNS:broker.example",
        "openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -in other.csr"
        " -out other.crt -days 30 -notext",
        "openssl req " + key + " -keyout client.key -out client.csr -subj /CN=converter",
        "openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -in client.csr"
        " -out client.crt -days 30 -notext",
        "openssl pkey -in client.key -aes256 -passout pass:keypass -out client_enc.key",
        "mosquitto_passwd -b -c passwords installer s3cret",
    };
    // Each command runs in its own shell, so each needs its own cd. The output is appended to one
    // log, and the first failing step ends the setup and returns that log.
    for (const std::string& step : steps) {
        const std::string command = "cd '" + d.string() + "' && " + step + " >>tools.log 2>&1";
        if (std::system(command.c_str()) != 0) return "failed: " + step + "\n" + log();
    }

    // Filled by position, so the order must stay that of the members of BrokerPorts.
    ports_ = {free_port(), free_port(), free_port(), free_port(),
              free_port(), free_port(), free_port()};
    const std::string dir = d.string() + "/";
    const auto tls = [&](int port, const std::string& cert, const std::string& key_file) {
        return "listener " + std::to_string(port) + " 127.0.0.1\nallow_anonymous true\n" +
               "certfile " + dir + cert + "\nkeyfile " + dir + key_file + "\n";
    };
    // per_listener_settings makes the login rules belong to one listener. Without it the password
    // listener and the anonymous ones could not have different rules in one broker.
    std::string conf = "per_listener_settings true\npersistence false\nlog_dest stderr\n";
    if (geteuid() == 0) conf += "user root\n"; // else it drops to a user who cannot read dir_
    conf += "listener " + std::to_string(ports_.plain) + " 127.0.0.1\nallow_anonymous true\n";
    conf += "listener " + std::to_string(ports_.password) +
            " 127.0.0.1\nallow_anonymous false\npassword_file " + dir + "passwords\n";
    conf += tls(ports_.tls, "server.crt", "server.key");
    // Options apply to the listener named last, so these two lines must directly follow the block
    // they extend.
    conf += tls(ports_.tls_client, "server.crt", "server.key") + "cafile " + dir +
            "ca.crt\nrequire_certificate true\n";
    conf += tls(ports_.tls_expired, "expired.crt", "server.key");
    conf += tls(ports_.tls_other_name, "other.crt", "other.key");
    conf += "listener " + std::to_string(ports_.strict_id) +
            " 127.0.0.1\nallow_anonymous true\nallow_zero_length_clientid false\n";
    dir_.write("mosquitto.conf", conf);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log_file = dir + "mosquitto.log";
    // Standard output is opened on the log file first and standard error is then copied from it.
    // In the other order the log, which goes to stderr, would miss the file.
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string conf_file = dir + "mosquitto.conf";
    // The array must end in a null pointer. The casts are there because the interface takes char*,
    // and the strings they point into live until the call returns.
    std::vector<char*> argv{const_cast<char*>(mosquitto.c_str()), const_cast<char*>("-c"),
                            const_cast<char*>(conf_file.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, mosquitto.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return "mosquitto did not start";
    }
    // Up to 500 rounds with a pause of 20 ms, so about 10 seconds. The first and the last listener
    // of the configuration are tried, as a sign that those between them are open too.
    for (int i = 0; i < 500; ++i) {
        if (accepts(ports_.plain) && accepts(ports_.strict_id)) return {};
        int status = 0;
        // With WNOHANG the call returns 0 while mosquitto runs. When it returns the pid, the
        // process has ended and been reaped, so pid_ is cleared to keep the destructor from
        // signalling a number that may belong to another process by then.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return "mosquitto stopped:\n" + log();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "mosquitto does not listen:\n" + log();
}

// Waiting after the signal leaves no zombie. It also means mosquitto is gone before dir_, which is
// destroyed after this body, goes away with the files it uses.
TestBroker::~TestBroker() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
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

} // namespace corvane::test
