#include "cli/commands.h"

namespace corvane::cli {
void add_inspect_command(CLI::App&, int&) {}
} // namespace corvane::cli
