#include "process_control.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane::test {

#ifdef _WIN32

bool process_running(long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

void kill_process(long pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return;
    // Its program file stays locked until it has ended.
    if (TerminateProcess(process, 1)) WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

unsigned long ended_process_id() {
    return 0xFFFFFFFFul; // OpenProcess refuses it
}

#else

bool process_running(long pid) {
    return kill(static_cast<pid_t>(pid), 0) == 0;
}

void kill_process(long pid) {
    kill(static_cast<pid_t>(pid), SIGKILL);
}

unsigned long ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
}

#endif

} // namespace corvane::test
