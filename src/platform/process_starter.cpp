#include "platform/process_starter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace corvane::platform {

#ifdef _WIN32

namespace {

// Quotes one argument the way the C runtime splits a command line again.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    out += L'"';
    return out;
}

class WindowsProgram : public core::RunningProgram {
public:
    explicit WindowsProgram(HANDLE process) : process_(process) {}
    ~WindowsProgram() override { CloseHandle(process_); }
    bool has_ended() override { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }
    std::optional<int> exit_code() const override {
        DWORD code = 0;
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_, &code))
            return std::nullopt;
        return static_cast<int>(code);
    }

private:
    HANDLE process_;
};

} // namespace

std::unique_ptr<core::RunningProgram>
SystemProgramStarter::start(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments, bool hidden) {
    std::wstring command_line = quoted(program.wstring());
    for (const std::string& arg : arguments)
        command_line +=
            L" " + quoted(std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        program.parent_path().c_str(), &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return std::make_unique<WindowsProgram>(pi.hProcess);
}

#else

namespace {

// Children that outlived their wait. They are collected later so they leave no zombies.
std::mutex orphan_mutex;
std::vector<pid_t> orphans;

void reap_orphans() {
    std::lock_guard lock(orphan_mutex);
    std::erase_if(orphans, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

class PosixProgram : public core::RunningProgram {
public:
    explicit PosixProgram(pid_t pid) : pid_(pid) {}
    ~PosixProgram() override {
        if (!ended_) {
            std::lock_guard lock(orphan_mutex);
            orphans.push_back(pid_);
        }
    }
    bool has_ended() override {
        if (ended_) return true;
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        // An error means there is no such child left to wait for.
        ended_ = (r == pid_) || (r < 0 && errno != EINTR);
        if (r == pid_) {
            if (WIFEXITED(status))
                exit_code_ = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                exit_code_ = 128 + WTERMSIG(status); // as a shell reports a killed program
        }
        return ended_;
    }
    std::optional<int> exit_code() const override { return exit_code_; }

private:
    pid_t pid_;
    bool ended_ = false;
    std::optional<int> exit_code_;
};

} // namespace

std::unique_ptr<core::RunningProgram>
SystemProgramStarter::start(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments, bool /*hidden*/) {
    reap_orphans();
    const std::string file = program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& arg : arguments)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the program is named by its path, never looked up.
    if (posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return nullptr;
    return std::make_unique<PosixProgram>(pid);
}

#endif

} // namespace corvane::platform
