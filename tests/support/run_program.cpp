#include "run_program.h"

#include "test_project.h"

#include <cstdlib>

#include <sys/wait.h>

namespace corvane::test {

ProgramRun run_program(const std::filesystem::path& program, const std::string& arguments) {
    TempDir capture;
    const std::string command = quoted(program) + " " + arguments + " >" + quoted(capture / "out") +
                                " 2>" + quoted(capture / "err");
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(capture / "out");
    run.err = read_text(capture / "err");
    return run;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

} // namespace corvane::test
