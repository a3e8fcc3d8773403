// converter_sim: stands in for the converter on the broker, for the tests of what watches the
// converter's traffic. It reads a project's bank files, connects to the broker they name as the
// converter would (MQTT 3.1.1, client ID, credentials, keep-alive, will, TLS from the bank's
// certificate texts, kept in memory) and publishes the publish table: each OnTimer row at its
// period, each OnCMD row once for every message on a subscribed topic, with the template's
// sample values. OnChange rows never send: nothing changes here. Switches make rows misbehave
// on purpose. It drives no DALI bus and is no model of the converter's timing.
//
// Exit code 0: the run ended as asked (--for, SIGINT, SIGTERM, Ctrl-C) with a clean disconnect;
// 1: the banks cannot be read, the connection failed or was lost, or the run was stopped before
// the broker answered; 2: wrong use.

#include "sim_plan.h"
#include "sim_session.h"

#include "core/common/number_parser.h"
#include "core/common/path_util.h"
#include "core/common/program_arguments.h"

#include <mosquitto.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) {
    stop_requested = 1;
}

constexpr const char* usage =
    "usage: converter_sim [options] FOLDER\n"
    "Publishes what a converter loaded with the bank files of FOLDER (a project, whose bin/\n"
    "is read, or a folder of bank1.bin, bank2.bin and bank3.bin) publishes, on the broker\n"
    "that bank 2 names, until stopped (Ctrl-C, SIGTERM) or --for runs out.\n"
    "  --host HOST     connect to HOST instead of the bank's server (TLS checks this name)\n"
    "  --port PORT     connect to PORT instead of the bank's port\n"
    "  --skip ROW      never publish this row of the publish table (rows count from 1)\n"
    "  --late ROW      publish this OnTimer row at three times its period\n"
    "  --break ROW     publish a payload that does not match the row's template\n"
    "  --for SECONDS   disconnect after this many seconds\n"
    "--skip, --late and --break may be given more than once.\n";

int wrong_use(const std::string& why) {
    std::cerr << "converter_sim: " << why << "\n" << usage;
    return 2;
}

// A whole number from low to high, or std::nullopt.
std::optional<int> number_in(const std::string& text, int low, int high) {
    const auto value = corvane::core::parse_int(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return *value;
}

} // namespace

int main(int argc, char** argv) {
    corvane::core::use_utf8_standard_streams();
    const std::vector<std::string> args = corvane::core::utf8_arguments(argc, argv);
    corvane::tools::SimOptions options;
    std::optional<std::string> folder;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (!arg.starts_with("--")) {
            if (folder) return wrong_use("one folder only");
            folder = arg;
            continue;
        }
        if (i + 1 == args.size()) return wrong_use(arg + " needs a value");
        const std::string& value = args[++i];
        if (arg == "--host") {
            if (value.empty()) return wrong_use("--host needs a host");
            options.host = value;
        } else if (arg == "--port") {
            options.port = number_in(value, 1, 65535);
            if (!options.port) return wrong_use("--port " + value + ": not a port number");
        } else if (arg == "--for") {
            options.seconds = number_in(value, 1, 1000000);
            if (!options.seconds) return wrong_use("--for " + value + ": not a number of seconds");
        } else if (arg == "--skip" || arg == "--late" || arg == "--break") {
            const std::optional<int> row = number_in(value, 1, 1000000);
            if (!row) return wrong_use(arg + " " + value + ": not a row number (from 1)");
            (arg == "--skip"   ? options.skip
             : arg == "--late" ? options.late
                               : options.broken)
                .insert(*row);
        } else {
            return wrong_use("unknown option " + arg);
        }
    }
    if (!folder) return wrong_use("no folder given");
    options.banks = corvane::core::path_from_utf8(*folder);

    corvane::tools::PlanRefusal refusal;
    const std::optional<corvane::tools::SimPlan> plan = corvane::tools::make_plan(options, refusal);
    if (!plan) {
        if (refusal.exit_code == 2) return wrong_use(refusal.reason);
        std::cerr << "converter_sim: " << refusal.reason << "\n";
        return refusal.exit_code;
    }

    // Windows raises SIGINT for Ctrl-C (and SIGBREAK for Ctrl-Break) on a thread of its own;
    // the handler only sets the flag the session looks at every turn.
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
#ifdef SIGBREAK
    std::signal(SIGBREAK, request_stop);
#endif
    mosquitto_lib_init();
    const int code =
        corvane::tools::run_session(*plan, options.seconds, stop_requested, std::cout, std::cerr);
    mosquitto_lib_cleanup();
    return code;
}
