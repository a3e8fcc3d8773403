#include "core/update/program_wait.h"

#include <utility>

namespace corvane::core {

ProgramWait::ProgramWait(ProgramStarter& starter, Clock& clock, std::filesystem::path program,
                         std::vector<std::string> arguments, bool hidden)
    : worker_([this, &starter, &clock, program = std::move(program),
               arguments = std::move(arguments), hidden] {
          ProgramRun run =
              run_program(starter, clock, program, arguments, hidden, [this](std::int64_t waited) {
                  waited_ms_ = waited;
                  return !stop_.load();
              });
          const std::lock_guard lock(mutex_);
          run_ = std::move(run);
      }) {}

ProgramWait::~ProgramWait() {
    stop();
    if (worker_.joinable()) worker_.join();
}

bool ProgramWait::finished() const {
    const std::lock_guard lock(mutex_);
    return run_.has_value();
}

ProgramRun ProgramWait::result() {
    if (worker_.joinable()) worker_.join();
    return *run_;
}

} // namespace corvane::core
