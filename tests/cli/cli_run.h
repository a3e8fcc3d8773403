#pragma once

// Runs corvane-cli as a separate program, the way a user or a script runs it.

#include "run_program.h"
#include "test_project.h"

#include <string>

namespace corvane::test {

using CliRun = ProgramRun;

// Runs corvane-cli with arguments already quoted for the shell.
inline CliRun run_cli(const std::string& arguments) {
    return run_program(CORVANE_CLI_PATH, arguments);
}

} // namespace corvane::test
