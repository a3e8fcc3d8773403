#pragma once

// Runs corvane-cli as a separate program, the way a user or a script runs it.

#include "test_project.h"

#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace corvane::test {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs corvane-cli with arguments already quoted for the shell.
inline CliRun run_cli(const std::string& arguments) {
    TempDir capture;
    const std::string command = std::string("'") + CORVANE_CLI_PATH + "' " + arguments + " >'" +
                                (capture / "out").string() + "' 2>'" + (capture / "err").string() +
                                "'";
    const int status = std::system(command.c_str());
    CliRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(capture / "out");
    run.err = read_text(capture / "err");
    return run;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

} // namespace corvane::test
