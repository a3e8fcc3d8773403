#include "cli/interruption.h"

#include <csignal>
#include <initializer_list>

namespace corvane::cli {

namespace {

volatile std::sig_atomic_t received = 0;

extern "C" void note_signal(int signal_number) {
    received = signal_number;
}

} // namespace

void catch_interruptions() {
    for (const int signal_number : {SIGINT, SIGTERM}) {
#ifdef _WIN32
        if (std::signal(signal_number, note_signal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
#else
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction noted {};
        noted.sa_handler = note_signal;
        sigemptyset(&noted.sa_mask);
        // A read or a sync under way goes on; the command looks at the signal after it.
        noted.sa_flags = SA_RESTART;
        ::sigaction(signal_number, &noted, nullptr);
#endif
    }
}

int interruption() {
    return received;
}

int interrupted_exit_code() {
    return 128 + received;
}

} // namespace corvane::cli
