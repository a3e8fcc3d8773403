#pragma once

#include "core/common/clock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// A program that was started and may still be running.
class RunningProgram {
public:
    virtual ~RunningProgram() = default;
    // True once the program has ended.
    virtual bool has_ended() = 0;
    // The program's exit code once it has ended, where the system tells it.
    virtual std::optional<int> exit_code() const { return std::nullopt; }
    // The last part of what the program wrote to its standard output and error so far, whole
    // lines only, where the starter keeps it; empty otherwise.
    virtual std::string output() const { return {}; }
};

// Starts programs: directly, with an argument list, never through a command shell.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Null when the program could not be started. hidden asks for no window where the system
    // has such a choice.
    virtual std::unique_ptr<RunningProgram> start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments,
                                                  bool hidden) = 0;
};

// The longest wait for a started program, in milliseconds.
inline constexpr std::int64_t start_program_wait_ms = 150000;

enum class StartOutcome {
    not_started,  // the program could not be started
    ended,        // it ended within the wait
    still_running // the wait ran out; the program goes on by itself
};

// A finished Start_Program: how it ended, when it ended in time the exit code, and the last part
// of what the program wrote.
struct ProgramRun {
    StartOutcome outcome = StartOutcome::not_started;
    std::optional<int> exit_code;
    std::string output;
};

// Starts a program and waits, in 10 ms pauses, until it ends or 150 s have passed since it
// started. on_pause, when given, is called before each pause with the milliseconds waited so
// far, so the caller can show the wait. When exit_code is given, it receives the program's exit
// code if the program ended within the wait; output, when given, receives the last part of its
// output (RunningProgram::output) once the wait is over, whichever way it ended. NomeSW ("name
// of the software") is the program to start; tipo ("type") true means hidden, without a window.
StartOutcome Start_Program(ProgramStarter& starter, Clock& clock,
                           const std::filesystem::path& NomeSW,
                           const std::vector<std::string>& Parameter, bool tipo,
                           const std::function<void(std::int64_t)>& on_pause = {},
                           std::optional<int>* exit_code = nullptr, std::string* output = nullptr);

// Start_Program as one run, for a caller that may end the wait early: keep_waiting is asked
// before each pause with the milliseconds waited so far, and false ends the wait there as
// still_running (the program goes on by itself).
ProgramRun run_program(ProgramStarter& starter, Clock& clock, const std::filesystem::path& program,
                       const std::vector<std::string>& arguments, bool hidden,
                       const std::function<bool(std::int64_t)>& keep_waiting);

// The outcome's name, as the flash history records it.
const char* start_outcome_name(StartOutcome outcome);

} // namespace corvane::core
