#pragma once

#include "sim_plan.h"

#include <csignal>
#include <optional>
#include <ostream>

namespace corvane::tools {

// Connects to the broker as the plan says and sends its rows: each timer row at its period
// (the first one a period after the connection), each command row once for every message that
// arrives on a subscribed topic. Ends when stop is set (by a signal) or after seconds, with a
// clean disconnect, so the broker drops the will. What it does goes to log, line by line as it
// happens, and why it could not go on to errors; no password, key or key password ever goes to
// either. Returns the exit code: 0 for a run that ended as asked, 1 when the connection could
// not be made or was lost.
int run_session(const SimPlan& plan, std::optional<int> seconds,
                const volatile std::sig_atomic_t& stop, std::ostream& log, std::ostream& errors);

} // namespace corvane::tools
