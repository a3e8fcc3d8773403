#include "core/update/start_program.h"

namespace corvane::core {

ProgramRun run_program(ProgramStarter& starter, Clock& clock, const std::filesystem::path& program,
                       const std::vector<std::string>& arguments, bool hidden,
                       const std::function<bool(std::int64_t)>& keep_waiting) {
    ProgramRun run;
    std::unique_ptr<RunningProgram> started;
    try {
        started = starter.start(program, arguments, hidden);
    } catch (...) {
        started.reset();
    }
    if (!started) return run;

    const std::int64_t started_at = clock.now_ms();
    for (;;) {
        const std::int64_t waited = clock.now_ms() - started_at;
        if (started->has_ended()) {
            run.outcome = StartOutcome::ended;
            run.exit_code = started->exit_code();
            run.output = started->output();
            if (keep_waiting) keep_waiting(waited);
            clock.pause_ms(10);
            return run;
        }
        if (waited >= start_program_wait_ms || (keep_waiting && !keep_waiting(waited))) {
            run.outcome = StartOutcome::still_running;
            run.output = started->output();
            return run;
        }
        clock.pause_ms(10);
    }
}

StartOutcome Start_Program(ProgramStarter& starter, Clock& clock,
                           const std::filesystem::path& NomeSW,
                           const std::vector<std::string>& Parameter, bool tipo,
                           const std::function<void(std::int64_t)>& on_pause,
                           std::optional<int>* exit_code, std::string* output) {
    ProgramRun run = run_program(starter, clock, NomeSW, Parameter, tipo, [&](std::int64_t waited) {
        if (on_pause) on_pause(waited);
        return true;
    });
    if (exit_code && run.outcome == StartOutcome::ended) *exit_code = run.exit_code;
    if (output && run.outcome != StartOutcome::not_started) *output = std::move(run.output);
    return run.outcome;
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
