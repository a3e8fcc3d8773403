#include "core/update/start_program.h"

namespace corvane::core {

StartOutcome Start_Program(ProgramStarter& starter, Clock& clock,
                           const std::filesystem::path& NomeSW,
                           const std::vector<std::string>& Parameter, bool tipo,
                           const std::function<void(std::int64_t)>& on_pause,
                           std::optional<int>* exit_code, std::string* output) {
    std::unique_ptr<RunningProgram> program;
    try {
        program = starter.start(NomeSW, Parameter, tipo);
    } catch (...) {
        program.reset();
    }
    if (!program) return StartOutcome::not_started;

    const std::int64_t started = clock.now_ms();
    for (;;) {
        const std::int64_t waited = clock.now_ms() - started;
        if (program->has_ended()) {
            if (exit_code) *exit_code = program->exit_code();
            if (output) *output = program->output();
            if (on_pause) on_pause(waited);
            clock.pause_ms(10);
            return StartOutcome::ended;
        }
        if (waited >= start_program_wait_ms) {
            if (output) *output = program->output();
            return StartOutcome::still_running;
        }
        if (on_pause) on_pause(waited);
        clock.pause_ms(10);
    }
}

const char* start_outcome_name(StartOutcome outcome) {
    switch (outcome) {
    case StartOutcome::not_started:
        return "not started";
    case StartOutcome::ended:
        return "ended";
    case StartOutcome::still_running:
        return "still running";
    }
    return "";
}

} // namespace corvane::core
