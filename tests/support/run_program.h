#pragma once

// Runs one of our programs through the system's command interpreter, the way a user or a
// script runs it (sh on POSIX systems, cmd.exe on Windows), and keeps what it printed.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::test {

struct ProgramRun {
    int code = -1; // the exit code; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs program with arguments already quoted for the interpreter.
ProgramRun run_program(const std::filesystem::path& program, const std::string& arguments);

// One argument (UTF-8) quoted for that interpreter. Windows: the C runtime's quoting rules,
// so any text reaches the program as it is.
std::string shell_quoted(std::string_view text);
std::string shell_quoted(const std::filesystem::path& path);

// A path quoted for the interpreter.
inline std::string quoted(const std::filesystem::path& path) {
    return shell_quoted(path);
}

} // namespace corvane::test
