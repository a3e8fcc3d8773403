#pragma once

#include "core/common/text_table.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::core {

// info: what the installer should know and need not change, such as a template's placeholders.
enum class Severity { error, warning, info };

// One thing the check found, placed as precisely as the files allow.
struct Finding {
    Severity severity = Severity::error;
    std::string file;  // "ParGen.xml", ...; empty for the project as a whole
    int row = 0;       // 1 and up in a table, 0 when the field is not in a table
    std::string field; // the element or attribute
    std::string code;  // a stable name of the kind of finding, e.g. "rule-function-no-blank"
    std::string message;
};

// Checks a project folder as it is stored. Errors are what the windows refuse at OK (their own
// messages, from texts), what stops the compile, and every number that the compile stores other
// than typed ("Brightness 300 is stored as 44"); warnings are what the windows cannot see:
// values that pass every check yet make the converter do something other than the installer
// most likely meant. A template project's placeholders are information (code "placeholder"),
// and what they would trip in the windows' checks and the compile is not an error. Findings
// come grouped by file, in file order. Nothing is written.
std::vector<Finding> check_project(const std::filesystem::path& project_dir,
                                   const TextTable& texts);

// The stable name of a severity: "error", "warning" or "info".
const char* severity_name(Severity severity);

} // namespace corvane::core
