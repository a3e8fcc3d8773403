#pragma once

#include "core/common/result.h"
#include "core/common/text_table.h"
#include "core/update/start_program.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// How the updater's run ended, in the terms the installer needs. The updater's exit codes:
// 0 it carried out the job, 1 it refused the job (a fault in the job or the files it names);
// any other code, or an end without a code (a program killed), is a failure.
enum class UpdateVerdict { done, refused, failed, still_running, not_started };

UpdateVerdict update_verdict(const ProgramRun& run);

// Everything the update dialog tells once the updater was handed the job.
struct UpdateOutcome {
    ProgramRun run;
    std::filesystem::path updater; // the program that was (or was to be) started
    // The copy of the hand-over in the project's flash history, or why none was made.
    std::optional<std::filesystem::path> history_copy;
    Failure no_copy;
};

// The outcome in the text table's words, part by part, as the dialog lays them out.
struct UpdateOutcomeText {
    UpdateVerdict verdict = UpdateVerdict::not_started;
    std::string result;                    // done; refused or failed with the exit code; ...
    std::string history;                   // where the flash history copy is, or why there is none
    std::string output_caption;            // empty when the updater wrote nothing
    std::vector<std::string> output_lines; // its last lines, made safe to show as plain text
};

UpdateOutcomeText outcome_text(const UpdateOutcome& outcome, const TextTable& texts);

// How many of the output's last lines are shown, and how long a line may be before it is cut.
inline constexpr std::size_t output_lines_shown = 5;
inline constexpr std::size_t output_line_length = 160;

// The last non-blank lines of a program's output. A carriage return inside a line keeps only
// what follows it, as a terminal shows a progress line that rewrites itself; bytes that are not
// UTF-8 and control characters become U+FFFD, a tab a blank; a line longer than
// output_line_length is cut with "…". The lines are text to show, never markup.
std::vector<std::string> last_output_lines(std::string_view output,
                                           std::size_t count = output_lines_shown);

// After the outcome is shown, Execute stays off for this long, and input that arrives meanwhile
// is dropped: the rest of a double or triple click on Execute must not start a second run. A
// new run needs a click made once the installer could see the outcome.
inline constexpr int rerun_guard_ms = 800;

} // namespace corvane::core
