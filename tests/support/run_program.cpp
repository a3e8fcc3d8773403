#include "run_program.h"

#include "test_project.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace corvane::test {

namespace fs = std::filesystem;

std::string shell_quoted(const fs::path& path) {
    const std::u8string text = path.u8string();
    return shell_quoted(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

#ifdef _WIN32

// The command line is split by the program's C runtime: backslashes are literal unless they
// come before a quote. cmd.exe itself still sees "%" and "^" inside quotes; tests give neither.
std::string shell_quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t slashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

static int run_to_files(const fs::path& program, const std::string& arguments, const fs::path& out,
                        const fs::path& err) {
    // cmd /c drops the first and the last quote of a line that starts with one: the extra
    // pair around the whole keeps the quotes of the program's path.
    const std::string line = "\"" + shell_quoted(program) + " " + arguments + " >" +
                             shell_quoted(out) + " 2>" + shell_quoted(err) + "\"";
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), size);
    return _wsystem(wide.c_str());
}

#else

std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

static int run_to_files(const fs::path& program, const std::string& arguments, const fs::path& out,
                        const fs::path& err) {
    const std::string line = shell_quoted(program) + " " + arguments + " >" + shell_quoted(out) +
                             " 2>" + shell_quoted(err);
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

ProgramRun run_program(const fs::path& program, const std::string& arguments) {
    TempDir capture;
    ProgramRun run;
    run.code = run_to_files(program, arguments, capture / "out", capture / "err");
    run.out = read_text(capture / "out");
    run.err = read_text(capture / "err");
    return run;
}

} // namespace corvane::test
