#include "platform/process_starter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cstdint>

namespace corvane::platform {

namespace {

// How much of a program's output is kept for RunningProgram::output: far more than the few
// lines anyone reads back, and little enough to read at once.
constexpr std::uint64_t kept_output_bytes = 8192;

// The part of the output to keep: the last kept_output_bytes, without the line that part cuts.
std::string output_tail(std::string bytes, bool cut) {
    if (cut) {
        const std::size_t first_break = bytes.find('\n');
        bytes.erase(0, first_break == std::string::npos ? bytes.size() : first_break + 1);
    }
    return bytes;
}

} // namespace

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

// The file a program's standard output and error go to: a temporary file that the system
// removes once the last handle to it is closed. The program writes through an inherited handle;
// the configurator reads through its own, so reading never moves the program's write position.
struct OutputFile {
    HANDLE write = INVALID_HANDLE_VALUE; // inheritable, handed to the program
    HANDLE read = INVALID_HANDLE_VALUE;

    OutputFile() {
        wchar_t folder[MAX_PATH + 1];
        wchar_t name[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"cvo", 0, name) == 0)
            return;
        SECURITY_ATTRIBUTES inherit{};
        inherit.nLength = sizeof inherit;
        inherit.bInheritHandle = TRUE;
        constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        write = CreateFileW(name, GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (write == INVALID_HANDLE_VALUE) {
            DeleteFileW(name);
            return;
        }
        read = CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (read == INVALID_HANDLE_VALUE) close_write();
    }
    ~OutputFile() {
        close_write();
        if (read != INVALID_HANDLE_VALUE) CloseHandle(read);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool usable() const { return read != INVALID_HANDLE_VALUE; }
    void close_write() {
        if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
        write = INVALID_HANDLE_VALUE;
    }
    HANDLE take_read() {
        const HANDLE h = read;
        read = INVALID_HANDLE_VALUE;
        return h;
    }
};

class WindowsProgram : public core::RunningProgram {
public:
    WindowsProgram(HANDLE process, HANDLE output) : process_(process), output_(output) {}
    ~WindowsProgram() override {
        CloseHandle(process_);
        if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    }
    bool has_ended() override { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }
    std::optional<int> exit_code() const override {
        DWORD code = 0;
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_, &code))
            return std::nullopt;
        return static_cast<int>(code);
    }
    std::string output() const override {
        LARGE_INTEGER size{};
        if (output_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(output_, &size) || size.QuadPart <= 0)
            return {};
        const auto total = static_cast<std::uint64_t>(size.QuadPart);
        const std::uint64_t from = total > kept_output_bytes ? total - kept_output_bytes : 0;
        std::string bytes(static_cast<std::size_t>(total - from), '\0');
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        if (!ReadFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, &at))
            return {};
        bytes.resize(got);
        return output_tail(std::move(bytes), from > 0);
    }

private:
    HANDLE process_;
    HANDLE output_;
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
    OutputFile output;
    if (output.usable()) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = output.write;
        si.hStdError = output.write;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                        output.usable() ? TRUE : FALSE, 0, nullptr, program.parent_path().c_str(),
                        &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    output.close_write();
    return std::make_unique<WindowsProgram>(pi.hProcess, output.take_read());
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

// The file a program's standard output and error go to: created and unlinked at once, so no
// one else sees it and nothing is left behind. A file rather than a pipe: the program never
// blocks on a full pipe, and goes on writing undisturbed should it outlive the wait.
int open_output_file() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    std::string name =
        ((ec ? std::filesystem::path("/tmp") : folder) / "corvane-output-XXXXXX").string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

class PosixProgram : public core::RunningProgram {
public:
    PosixProgram(pid_t pid, int output) : pid_(pid), output_(output) {}
    ~PosixProgram() override {
        if (output_ >= 0) close(output_);
        if (!ended_) {
            std::lock_guard lock(orphan_mutex);
            orphans.push_back(pid_);
        }
    }
    std::string output() const override {
        struct stat st {};
        if (output_ < 0 || fstat(output_, &st) != 0 || st.st_size <= 0) return {};
        const auto total = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t from = total > kept_output_bytes ? total - kept_output_bytes : 0;
        std::string bytes(static_cast<std::size_t>(total - from), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = pread(output_, bytes.data() + got, bytes.size() - got,
                                    static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return output_tail(std::move(bytes), from > 0);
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
    int output_;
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
    const int output = open_output_file();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the program is named by its path, never looked up.
    const int spawned = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (output >= 0) close(output);
        return nullptr;
    }
    return std::make_unique<PosixProgram>(pid, output);
}

#endif

} // namespace corvane::platform
