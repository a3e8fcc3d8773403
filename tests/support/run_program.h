#pragma once

// Runs one of our programs as a user or a script runs it, and keeps what it printed.

#include <filesystem>
#include <string>

namespace corvane::test {

struct ProgramRun {
    int code = -1; // the exit code; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs program with arguments already quoted for the shell.
ProgramRun run_program(const std::filesystem::path& program, const std::string& arguments);

// A path quoted for the shell (paths of our temporary folders hold no quote).
std::string quoted(const std::filesystem::path& path);

} // namespace corvane::test
