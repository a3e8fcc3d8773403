#pragma once

// Runs corvane-cli as a separate program, the way a user or a script runs it.

#include "run_command.h"
#include "test_project.h"

#include <string>

namespace corvane::test {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs corvane-cli with arguments already quoted for the shell.
inline CliRun run_cli(const std::string& arguments) {
    TempDir capture;
    CliRun run;
    run.code = run_command(CORVANE_CLI_PATH, arguments, capture / "out", capture / "err");
    run.out = read_text(capture / "out");
    run.err = read_text(capture / "err");
    return run;
}

inline std::string quoted(const std::filesystem::path& path) {
    return shell_quoted(path);
}

} // namespace corvane::test
