// The publish monitor's CPU use while it watches 100 topics at their periods: corvane-cli monitor
// on a generated project of 100 OnTimer rows, which converter_sim publishes through a mosquitto
// started here on 127.0.0.1, against a bare libmosquitto subscriber to the same topics watching
// the same traffic in the same run. Each of the two runs as a program of its own and its user
// and system time come from wait4, so neither the stand-in's nor the broker's time counts.
//
//   corvane_monitor_bench [seconds] [period_ms]     (defaults: 30 s, every row every 1000 ms)
//
// Linux only, like scripts/bench: the programs are started with posix_spawn.

#include "core/image/compiler.h"

#include <mosquitto.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int topic_count = 100;

// The broker and the stand-in, ended when the bench gives up.
std::vector<pid_t> background;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "corvane_monitor_bench: %s\n", why.c_str());
    for (const pid_t pid : background) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::exit(1);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string topic(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "bench/dev%02d/level", i);
    return name;
}

// --- the bare subscriber, a copy of this program started with --subscriber ------------------

// Subscribes to the project's topics at QoS 1, as the monitor does, counts what arrives for the
// given time and prints the count. Nothing else: the floor any MQTT client pays for the traffic.
int bare_subscriber(int port, int seconds) {
    mosquitto_lib_init();
    std::uint64_t messages = 0;
    mosquitto* mosq = mosquitto_new(nullptr, true, &messages);
    mosquitto_message_callback_set(mosq, [](mosquitto*, void* count, const mosquitto_message*) {
        ++*static_cast<std::uint64_t*>(count);
    });
    if (mosquitto_connect(mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return 1;
    for (int i = 0; i < topic_count; ++i)
        mosquitto_subscribe(mosq, nullptr, topic(i).c_str(), 1);
    const auto end = SteadyClock::now() + std::chrono::seconds(seconds);
    while (SteadyClock::now() < end)
        if (mosquitto_loop(mosq, 50, 10) != MOSQ_ERR_SUCCESS) return 1;
    mosquitto_disconnect(mosq);
    mosquitto_destroy(mosq);
    mosquitto_lib_cleanup();
    std::printf("%llu\n", static_cast<unsigned long long>(messages));
    return 0;
}

// --- the parent ------------------------------------------------------------------------------

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// A program started in the background, its output into a file.
struct Child {
    pid_t pid = -1;
    SteadyClock::time_point started;
};

Child spawn(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    Child c;
    c.started = SteadyClock::now();
    if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        fail("cannot start " + args[0]);
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

// A finished program's own CPU time, and the time from its start to its end.
struct Usage {
    int code = -1;
    double cpu_ms = 0, wall_ms = 0;
};

Usage wait_for(const Child& c) {
    int status = 0;
    rusage usage{};
    wait4(c.pid, &status, 0, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    Usage u;
    u.wall_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - c.started).count();
    u.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    u.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return u;
}

// The project: 100 OnTimer rows on topics of their own, with templates of a converter's usual
// shape, all on the broker started here.
void write_project(const fs::path& dir, int port, int period_ms) {
    write_text(dir / "ParGen.xml",
               "<Par_Gen><MQTT_Server_URL>127.0.0.1</MQTT_Server_URL><MQTT_Server_Port>" +
                   std::to_string(port) +
                   "</MQTT_Server_Port><MQTT_Client_ID>bench-converter</MQTT_Client_ID>"
                   "<MQTT_Keep_Alive>60</MQTT_Keep_Alive></Par_Gen>");
    std::string rows;
    for (int i = 0; i < topic_count; ++i)
        rows += "<row Topic=\"" + topic(i) +
                "\" Retained=\"N\" QoS=\"0\" Template=\"{&quot;ch&quot;:$CHANNEL$,&quot;level&"
                "quot;:$VALUE$,&quot;status&quot;:$STATUS$,&quot;desc&quot;:&quot;$DESC$&quot;}"
                "\" OnChange=\"N\" OnCMD=\"N\" OnTimer=\"Y\" Time=\"" +
                std::to_string(period_ms) + "\" Channel=\"" + std::to_string(i % 64) +
                "\" Mnemonic=\"dev" + std::to_string(i) + "\"/>";
    write_text(dir / "MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish>" + rows +
                                               "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    const corvane::core::CompileResult images =
        corvane::core::compile_project(corvane::core::ProjectFiles::in(dir));
    if (!images) fail("compile: " + images.reason());
    if (!corvane::core::write_bank_files(dir, *images)) fail("the bank files are not written");
}

// Waits until a message of the stand-in has passed through the broker.
void wait_for_traffic(int port) {
    mosquitto_lib_init();
    bool seen = false;
    mosquitto* mosq = mosquitto_new(nullptr, true, &seen);
    mosquitto_message_callback_set(mosq, [](mosquitto*, void* flag, const mosquitto_message*) {
        *static_cast<bool*>(flag) = true;
    });
    if (mosquitto_connect(mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        fail("cannot connect to the broker");
    mosquitto_subscribe(mosq, nullptr, "bench/#", 0);
    const auto end = SteadyClock::now() + std::chrono::seconds(30);
    while (!seen && SteadyClock::now() < end)
        mosquitto_loop(mosq, 50, 10);
    mosquitto_disconnect(mosq);
    mosquitto_destroy(mosq);
    mosquitto_lib_cleanup();
    if (!seen) fail("the converter stand-in publishes nothing");
}

fs::path mosquitto_program() {
    for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/sbin/mosquitto"})
        if (access(p, X_OK) == 0) return p;
    fail("mosquitto is not installed");
}

// What the monitor's JSON says it handled.
struct Handled {
    std::uint64_t messages = 0, dropped = 0;
    bool ok = false;
};

Handled handled(const std::string& json_text) {
    const auto j = nlohmann::json::parse(json_text, nullptr, false);
    if (j.is_discarded() || !j.contains("rows"))
        fail("the monitor's output is no report:\n" + json_text);
    Handled h;
    for (const auto& row : j["rows"])
        h.messages += row["count"].get<std::uint64_t>();
    h.messages += j["summary"]["unexpected_messages"].get<std::uint64_t>() +
                  j["retained_ignored"].get<std::uint64_t>();
    h.dropped = j["dropped"].get<std::uint64_t>();
    h.ok = j["summary"]["ok"].get<bool>();
    return h;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--subscriber") == 0)
        return bare_subscriber(std::atoi(argv[2]), std::atoi(argv[3]));
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int period_ms = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (seconds < 2 || period_ms < 100) fail("usage: corvane_monitor_bench [seconds] [period_ms]");

    char dir_name[] = "/tmp/corvane-monitor-bench-XXXXXX";
    if (!mkdtemp(dir_name)) fail("no temporary folder");
    const fs::path dir = dir_name;
    const fs::path project = dir / "project";
    fs::create_directory(project);

    const int port = free_port();
    std::string conf = "listener " + std::to_string(port) +
                       " 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n";
    if (geteuid() == 0) conf += "user root\n"; // as root it would switch to a user of its own
    write_text(dir / "mosquitto.conf", conf);
    const Child broker =
        spawn({mosquitto_program().string(), "-c", (dir / "mosquitto.conf").string()},
              dir / "mosquitto.log");
    background.push_back(broker.pid);
    for (int i = 0; i < 500 && !accepts(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!accepts(port)) fail("mosquitto does not listen:\n" + read_text(dir / "mosquitto.log"));

    write_project(project, port, period_ms);
    // The stand-in outlasts both watches.
    const Child sim =
        spawn({CORVANE_CONVERTER_SIM_PATH, "--for", std::to_string(seconds + 20), project.string()},
              dir / "sim.log");
    background.push_back(sim.pid);
    wait_for_traffic(port);

    // The monitor's fixed cost: the text table, the project, the connection and the end, with
    // almost nothing to watch.
    const Usage short_run = wait_for(spawn(
        {CORVANE_CLI_PATH, "monitor", project.string(), "--json", "--for", "0.1"}, dir / "short"));
    // Both watches see the same traffic, side by side.
    const Child monitor = spawn(
        {CORVANE_CLI_PATH, "monitor", project.string(), "--json", "--for", std::to_string(seconds)},
        dir / "monitor");
    const Child bare = spawn({fs::read_symlink("/proc/self/exe").string(), "--subscriber",
                              std::to_string(port), std::to_string(seconds)},
                             dir / "bare");
    const Usage m = wait_for(monitor);
    const Usage b = wait_for(bare);

    for (const pid_t pid : background) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    background.clear();

    const std::string monitor_out = read_text(dir / "monitor");
    // Exit code 1 is a verdict (the short run has not seen every row yet), not a failure.
    if (short_run.code > 1 || m.code > 1)
        fail("the monitor failed:\n" + read_text(dir / "short").substr(0, 2000) +
             monitor_out.substr(0, 2000));
    if (b.code != 0) fail("the bare subscriber failed:\n" + read_text(dir / "bare"));
    const Handled h = handled(monitor_out);
    const std::uint64_t bare_messages = std::strtoull(read_text(dir / "bare").c_str(), nullptr, 10);
    fs::remove_all(dir);
    if (h.messages == 0 || bare_messages == 0) fail("no messages arrived");

    const double percent = 100 * m.cpu_ms / m.wall_ms;
    const double us_per_message = 1000 * m.cpu_ms / static_cast<double>(h.messages);
    const double bare_percent = 100 * b.cpu_ms / b.wall_ms;
    const double bare_us = 1000 * b.cpu_ms / static_cast<double>(bare_messages);
    std::printf("%d topics every %d ms, watched for %d s\n", topic_count, period_ms, seconds);
    std::printf("%-34s %10s %10s %10s %8s %10s\n", "", "CPU ms", "wall ms", "messages", "CPU %",
                "µs/msg");
    std::printf("%-34s %10.1f %10.1f %10llu %8.2f %10.1f\n", "corvane-cli monitor", m.cpu_ms,
                m.wall_ms, static_cast<unsigned long long>(h.messages), percent, us_per_message);
    std::printf("%-34s %10.1f %10.1f %10llu %8.2f %10.1f\n", "bare libmosquitto subscriber",
                b.cpu_ms, b.wall_ms, static_cast<unsigned long long>(bare_messages), bare_percent,
                bare_us);
    std::printf("%-34s %10.1f %10.1f\n", "monitor start and end (--for 0.1)", short_run.cpu_ms,
                short_run.wall_ms);
    std::printf("every row on time: %s; dropped: %llu\n", h.ok ? "yes" : "no",
                static_cast<unsigned long long>(h.dropped));
    // For scripts/bench: CPU %, µs per message and messages of the monitor, the same of the bare
    // subscriber, and the monitor's fixed cost in ms of CPU.
    std::printf("RESULT monitor %.2f %.1f %llu %.2f %.1f %llu %.1f %d %d\n", percent,
                us_per_message, static_cast<unsigned long long>(h.messages), bare_percent, bare_us,
                static_cast<unsigned long long>(bare_messages), short_run.cpu_ms, topic_count,
                period_ms);
    return h.ok ? 0 : 1;
}
