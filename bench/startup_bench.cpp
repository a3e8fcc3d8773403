// Start-up time and peak memory of the configurator: from process start to the main window
// shown with every window created, against a plain Qt Widgets window with one label, measured
// in the same run.
//
//   corvane_startup_bench [runs]
//
// The program starts copies of itself as probes. A probe builds its window, shows it, and
// writes one byte to its output from the first turn of the event loop after the show; the
// parent times from the spawn to that byte. Probes alternate, so both kinds see the same
// machine load. Without a display the probes use Qt's offscreen platform.

#include "bench_util.h"

#include "platform/process_starter.h"
#include "ui/common/event_loop_clock.h"
#include "ui/common/message_prompter.h"
#include "ui/shell/main_window.h"
#include "ui/shell/windows.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using corvane::bench::median;

namespace fs = std::filesystem;

void signal_shown() {
    QTimer::singleShot(0, [] {
        const char byte = '!';
        if (write(STDOUT_FILENO, &byte, 1) != 1) std::_Exit(2);
        QApplication::quit();
    });
}

int probe_full(const char* app_dir) {
    int argc = 1;
    char name[] = "corvane";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    corvane::ui::MessageBoxPrompter prompter;
    corvane::platform::SystemProgramStarter starter;
    corvane::ui::EventLoopClock clock;
    corvane::ui::ShellServices services;
    services.prompter = &prompter;
    services.starter = &starter;
    services.clock = &clock;
    services.web_host = "www.norvik.example";
    corvane::ui::TFCorvaneFirmWare main_window(app_dir, services);
    corvane::ui::create_windows(main_window);
    main_window.show();
    signal_shown();
    return QApplication::exec();
}

// The baseline: a plain window of the main window's size with one label in the windows' font,
// so that it pays the same one-time set-up of fonts and glyphs that the first text drawn costs.
int probe_empty() {
    int argc = 1;
    char name[] = "empty";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.setFont(QFont("Verdana", 8));
    window.resize(694, 440);
    QLabel label("DALI / MQTT - Converter", &window);
    label.move(12, 12);
    window.show();
    signal_shown();
    return QApplication::exec();
}

struct Probe {
    double ms = 0;       // from the spawn to the first byte
    double peak_mib = 0; // the probe's peak resident memory
};

// Runs one probe: the milliseconds from its spawn to its first byte, and its peak memory.
Probe time_probe(const std::string& self, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    corvane::bench::PipedChild child;
    if (!corvane::bench::spawn_piped(self, args, child)) std::exit(1);
    char byte = 0;
    const ssize_t got = read(child.out, &byte, 1);
    const auto shown = std::chrono::steady_clock::now();
    close(child.out);
    int status = 0;
    struct rusage usage {};
    wait4(child.pid, &status, 0, &usage);
    if (got != 1) {
        std::fprintf(stderr, "probe %s failed\n", args[1].c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(shown - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--probe") == 0) {
        if (std::strcmp(argv[2], "full") == 0 && argc >= 4) return probe_full(argv[3]);
        if (std::strcmp(argv[2], "empty") == 0) return probe_empty();
        return 2;
    }
    const int runs = argc >= 2 ? std::max(3, std::atoi(argv[1])) : 21;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path app_dir =
        fs::temp_directory_path() / ("corvane-startup-" + std::to_string(getpid()));
    fs::create_directories(app_dir);

    // One run of each first, so both start from a warm file cache.
    time_probe(self, {"--probe", "full", app_dir.string()});
    time_probe(self, {"--probe", "empty"});
    std::vector<double> full;
    std::vector<double> empty;
    std::vector<double> full_mib;
    std::vector<double> empty_mib;
    for (int i = 0; i < runs; ++i) {
        const Probe f = time_probe(self, {"--probe", "full", app_dir.string()});
        const Probe e = time_probe(self, {"--probe", "empty"});
        full.push_back(f.ms);
        empty.push_back(e.ms);
        full_mib.push_back(f.peak_mib);
        empty_mib.push_back(e.peak_mib);
    }
    fs::remove_all(app_dir);

    const double f = median(full);
    const double e = median(empty);
    const double fm = median(full_mib);
    const double em = median(empty_mib);
    std::printf("platform: %s, runs: %d (medians)\n",
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default", runs);
    std::printf("configurator, every window created and the main window shown: %.1f ms, %.1f MiB\n",
                f, fm);
    std::printf("plain window with one label shown:                           %.1f ms, %.1f MiB\n",
                e, em);
    std::printf("ratio: %.2f (goal: at most 2)\n", f / e);
    std::printf("peak memory ratio: %.2f (goal: at most 1.5)\n", fm / em);
    // For scripts/bench: times in milliseconds, peak memory in MiB, and their ratios.
    std::printf("RESULT startup %.1f %.1f %.2f %.1f %.1f %.2f\n", f, e, f / e, fm, em, fm / em);
    return 0;
}
