// Stands in for the updater in the update dialog's tests, on every system: copied into the
// configurator's folder under the updater's name, it follows the script in updater_script.txt
// beside itself, one step a line:
//   out TEXT      TEXT and a line end on standard output      err TEXT   the same on errors
//   count FILE    appends "run" to FILE beside itself         sleep MS   waits MS milliseconds
//   stay PIDFILE  writes its process id to PIDFILE, lets go of its output and runs for ten
//                 minutes, so it outlasts any wait (a test stops it)
//   await FILE    runs until FILE appears beside itself (ten minutes at most), so a test
//                 decides when it ends
//   exit N        ends with exit code N (the end of the script ends with 0)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define own_pid _getpid
#else
#include <unistd.h>
#define own_pid getpid
#endif

namespace fs = std::filesystem;

// The folder of this program's own file, wherever it was started from. Found here rather than
// through the core library, which the sanitizer build instruments and this program must not.
fs::path own_folder() {
#ifdef _WIN32
    wchar_t file[MAX_PATH];
    GetModuleFileNameW(nullptr, file, MAX_PATH);
    return fs::path(file).parent_path();
#else
    return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

int main() {
    const fs::path here = own_folder();
    std::ifstream script(here / "updater_script.txt", std::ios::binary);
    std::string line;
    while (std::getline(script, line)) {
        const std::size_t space = line.find(' ');
        const std::string step = line.substr(0, space);
        const std::string text = space == std::string::npos ? "" : line.substr(space + 1);
        if (step == "out" || step == "err") {
            std::FILE* to = step == "out" ? stdout : stderr;
            std::fputs((text + '\n').c_str(), to);
            std::fflush(to);
        } else if (step == "count") {
            std::ofstream(here / text, std::ios::binary | std::ios::app) << "run\n";
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(text)));
        } else if (step == "stay") {
            std::ofstream(fs::path(std::u8string(text.begin(), text.end())), std::ios::binary)
                << own_pid() << '\n';
            std::fclose(stdout);
            std::fclose(stderr);
            std::this_thread::sleep_for(std::chrono::minutes(10));
        } else if (step == "await") {
            for (int i = 0; i < 60000 && !fs::exists(here / text); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (step == "exit") {
            return std::stoi(text);
        }
    }
    return 0;
}
