#pragma once

#include "core/check/project_check.h"
#include "core/common/result.h"
#include "core/common/text_table.h"
#include "core/fleet/placeholder.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Projects made from a template project: one with `new` or the new-project dialog, many with
// `fleet`. A project is made in a hidden folder beside its place and renamed into place once
// it is whole, so nothing half-made is ever left under its name.
namespace corvane::core {

// A project made in its hidden folder, not yet in place. Dropped without commit(), the folder
// goes with it.
class StagedProject {
public:
    StagedProject(std::filesystem::path staging, std::filesystem::path target);
    StagedProject(StagedProject&& other) noexcept;
    StagedProject& operator=(StagedProject&&) = delete;
    ~StagedProject();

    // The hidden folder, to check the project before it is put in place.
    const std::filesystem::path& folder() const { return staging_; }
    const std::filesystem::path& target() const { return target_; }
    // Renames the folder into place; a failure leaves nothing behind.
    Result<std::filesystem::path> commit();

private:
    std::filesystem::path staging_;
    std::filesystem::path target_;
};

// The project name under the name rules of create_project, the template filled with the
// values (see fleet::fill_template), written into a hidden folder of the projects folder.
Result<StagedProject> stage_project_from_template(const std::filesystem::path& Path_Projects,
                                                  std::string_view name,
                                                  const std::filesystem::path& template_dir,
                                                  const fleet::Values& values);

// A project of a template in its hidden folder, and what check_project found there.
struct CheckedProject {
    StagedProject project;
    std::vector<Finding> findings;
    int errors() const;
};

// The project staged as stage_project_from_template does and checked there: every project
// made from a template, one or a fleet of them, is checked so before it is put in place.
Result<CheckedProject> stage_and_check_project(const std::filesystem::path& Path_Projects,
                                               std::string_view name,
                                               const std::filesystem::path& template_dir,
                                               const fleet::Values& values, const TextTable& texts);

// What create_project_from_template found on its way, for the caller to show: the findings
// of the check (none when the project was refused before it), and the placeholders a refusal
// is about, first to blame first: the one without a value, given twice or not fit for XML, or
// those whose values landed in the field of the check's first error.
struct TemplateCheck {
    std::vector<Finding> findings;
    std::vector<std::string> blamed;
};

// The same with the values as typed, a name given twice refused, and put in place only when
// the check finds no error, as a row of make_fleet is; a check error is refused with its
// message, its place and the placeholders behind it. Gives the new folder.
Result<std::filesystem::path>
create_project_from_template(const std::filesystem::path& Path_Projects, std::string_view name,
                             const std::filesystem::path& template_dir,
                             const std::vector<std::pair<std::string, std::string>>& values,
                             const TextTable& texts, TemplateCheck* check = nullptr);

// One row of a fleet: the project, and why it cannot be made or what its check found.
struct FleetRow {
    int line = 0;
    std::string name;
    std::string refusal; // why the row cannot be made, in words; empty when it can
    std::vector<Finding> findings;
    int errors() const;
    int warnings() const;
};

struct FleetOutcome {
    std::vector<FleetRow> rows;
    bool made = false; // every project was put in place
};

// One project per row of the sites file: the first column the name, the others the values
// under their placeholders' names. All or nothing: every row is made and checked in its hidden
// folder first, and only when none is refused and none has a check error are they put in
// place (not with dry_run). Refused as a whole: a sites file that cannot be read, a column
// that names no placeholder, a placeholder without a column, a column named twice.
Result<FleetOutcome> make_fleet(const std::filesystem::path& Path_Projects,
                                std::string_view sites_csv,
                                const std::filesystem::path& template_dir, const TextTable& texts,
                                bool dry_run);

} // namespace corvane::core
