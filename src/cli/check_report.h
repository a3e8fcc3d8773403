#pragma once

#include "core/check/project_check.h"

#include <string>
#include <vector>

// The findings of `check` in words and as JSON, shared by every command that checks a project.
namespace corvane::cli {

struct FindingCounts {
    int errors = 0;
    int warnings = 0;
    int infos = 0;
};

FindingCounts count_findings(const std::vector<core::Finding>& findings);

// "row 3, MQTT_Publish.Topic"; empty for the project as a whole.
std::string finding_place(const core::Finding& f);

// The findings grouped by file, one line each, and the counts.
void print_findings_text(const std::vector<core::Finding>& findings, const FindingCounts& counts);

void print_findings_json(const std::string& project, const std::vector<core::Finding>& findings,
                         const FindingCounts& counts);

} // namespace corvane::cli
