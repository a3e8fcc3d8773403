#pragma once

#include "core/check/project_check.h"
#include "core/common/folder_lock.h"
#include "core/common/result.h"
#include "core/common/text_table.h"
#include "core/fleet/placeholder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Projects made from a template project: one with `new` or the new-project dialog, many with
// `fleet`. Each is filled in and checked in memory first (check_project through a
// FolderInMemory), then written as a StagedFolder, under a hidden name renamed into place once
// whole, and the projects folder is locked (ProjectsLock) from start to end.
namespace corvane::core {

// What create_project_from_template found on its way, for the caller to show: the findings
// of the check (none when the project was refused before it), and the placeholders a refusal
// is about, first to blame first: the one without a value, given twice or not fit for XML, or
// those whose values landed in the field of the check's first error.
struct TemplateCheck {
    std::vector<Finding> findings;
    std::vector<std::string> blamed;
};

// One project from a template: the name under create_project's rules, the template filled
// with the values as typed (fleet::fill_template; a name given twice is refused), checked, and
// put in place only when the check finds no error, as a row of make_fleet is; a check error is
// refused with its message, its place and the placeholders behind it. Gives the new folder.
Result<std::filesystem::path>
create_project_from_template(const std::filesystem::path& Path_Projects, std::string_view name,
                             const std::filesystem::path& template_dir,
                             const std::vector<std::pair<std::string, std::string>>& values,
                             const TextTable& texts, TemplateCheck* check = nullptr,
                             const LockWait& wait = {});

// One row of a fleet: the project, and why it cannot be made or what its check found.
struct FleetRow {
    int line = 0;
    std::string name;
    std::string refusal; // why the row cannot be made, in words; empty when it can
    std::vector<Finding> findings;
    // The project is there already, exactly as this row makes it: a run that was stopped made
    // it, and it counts as made.
    bool in_place = false;
    int errors() const;
    int warnings() const;
};

struct FleetOutcome {
    std::vector<FleetRow> rows;
    bool made = false;        // every project is in place
    bool interrupted = false; // the run was stopped, and nothing was made
};

// What a fleet is told while it runs.
struct FleetControl {
    // Asked before each row and before the projects go into place: true stops the run, and
    // whatever it wrote is removed.
    std::function<bool()> interrupted;
    // The wait for the projects folder's lock.
    LockWait wait;
};

// One project per row of the sites file: the first column the name, the others the values
// under their placeholders' names. All or nothing: every row is filled in and checked in
// memory, and written into its hidden folder while every row before it passed; only when none
// is refused and none has a check error are they put in place. A row whose project is there
// already, exactly as the row makes it, counts as made, so the same run after a crash finishes
// the job. dry_run writes nothing at all. Refused as a whole: a sites file that cannot be
// read, a column that names no placeholder, a placeholder without a column, a column named
// twice, a projects folder that cannot be read. The time it takes grows with the rows alone.
Result<FleetOutcome> make_fleet(const std::filesystem::path& Path_Projects,
                                std::string_view sites_csv,
                                const std::filesystem::path& template_dir, const TextTable& texts,
                                bool dry_run, const FleetControl& control = {});

} // namespace corvane::core
