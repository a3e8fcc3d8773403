#pragma once

#include "core/update/start_program.h"

namespace corvane::platform {

// Starts programs with the system's own process calls: the program file and its arguments go
// to the new process as they are, never through a command shell. What the program writes to its
// standard output and error is kept in a temporary file that nobody else sees, and the last part
// of it can be read back (RunningProgram::output); where no such file can be made, the program
// starts all the same and its output is not kept.
class SystemProgramStarter : public core::ProgramStarter {
public:
    std::unique_ptr<core::RunningProgram> start(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                bool hidden) override;
};

} // namespace corvane::platform
