#pragma once

#include "core/shell/start_program.h"

namespace corvane::platform {

// Starts programs with the system's own process calls: the program file and its arguments go
// to the new process as they are, never through a command shell.
class SystemProgramStarter : public core::ProgramStarter {
public:
    std::unique_ptr<core::RunningProgram> start(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                bool hidden) override;
};

} // namespace corvane::platform
