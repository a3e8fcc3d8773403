#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/interruption.h"
#include "cli/projects_folder.h"

#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/common/text_table.h"
#include "core/shell/project_template.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct FleetArgs {
    std::string sites;
    std::string from;
    bool dry_run = false;
    std::string projects;
};

// The verdict of a row in the closing table.
std::string row_status(const core::FleetRow& row, const core::FleetOutcome& outcome, bool dry_run) {
    if (!row.refusal.empty() || row.errors() > 0) return "failed";
    if (row.in_place) return "in place";
    if (outcome.made) return "made";
    return dry_run ? "would be made" : "not made";
}

void print_table(const core::FleetOutcome& outcome, bool dry_run) {
    std::size_t width = 4;
    for (const core::FleetRow& row : outcome.rows)
        width = std::max(width, row.name.size());
    std::cout << std::left << std::setw(static_cast<int>(width)) << "name"
              << "  " << std::setw(13) << "status"
              << "  errors  warnings\n";
    for (const core::FleetRow& row : outcome.rows) {
        std::cout << std::left << std::setw(static_cast<int>(width)) << row.name << "  "
                  << std::setw(13) << row_status(row, outcome, dry_run) << "  " << std::right
                  << std::setw(6) << (row.refusal.empty() ? row.errors() : 1) << "  "
                  << std::setw(8) << row.warnings() << '\n';
    }
}

int say_interrupted() {
    std::cerr << "interrupted: nothing was made\n";
    return interrupted_exit_code();
}

int run_fleet(const FleetArgs& args) {
    // Ctrl+C between rows removes what the run wrote; a kill leaves it for the next run.
    catch_interruptions();
    const auto interrupted = [] { return interruption() != 0; };
    core::TextTable texts;
    texts.Build_Text_Table();
    const fs::path projects = projects_folder(args.projects);
    const fs::path template_dir = find_project_or_say(args.from, projects);
    if (template_dir.empty()) return exit_failed;
    const core::Result<std::string> sites = core::read_file(core::path_from_utf8(args.sites));
    if (!sites) {
        std::cerr << "error: " << sites.reason() << '\n';
        return exit_failed;
    }
    // A dry run writes nothing, the lock file and the projects folder included.
    std::optional<core::ProjectsLock> lock;
    if (!args.dry_run) {
        core::Result<core::ProjectsLock> taken = lock_projects_or_say(projects, interrupted);
        if (interrupted()) return say_interrupted();
        if (!taken) return exit_failed;
        lock.emplace(std::move(*taken));
    }
    core::FleetControl control;
    control.interrupted = interrupted;
    const core::Result<core::FleetOutcome> outcome =
        core::make_fleet(projects, *sites, template_dir, texts, args.dry_run, control);
    if (interrupted() && (!outcome || outcome->interrupted)) return say_interrupted();
    if (!outcome) {
        std::cerr << "error: " << args.sites << ": " << core::message_text(texts, outcome.failure())
                  << '\n';
        return exit_failed;
    }
    bool failed = false;
    for (const core::FleetRow& row : outcome->rows) {
        const FindingCounts counts = count_findings(row.findings);
        if (row.refusal.empty() && counts.errors == 0 && counts.warnings == 0) continue;
        std::cout << "line " << row.line << ", " << row.name << ":\n";
        if (!row.refusal.empty()) {
            std::cout << "  error: " << row.refusal << '\n';
            failed = true;
            continue;
        }
        failed = failed || counts.errors > 0;
        for (const core::Finding& f : row.findings) {
            if (f.severity == core::Severity::info) continue;
            const std::string where = finding_place(f);
            // A message about a whole file may name the file itself.
            const bool named = !f.file.empty() && f.message.starts_with(f.file + ":");
            std::cout << "  " << core::severity_name(f.severity) << ": "
                      << (f.file.empty() || named ? "" : f.file + ": ")
                      << (where.empty() ? "" : where + ": ") << f.message << " [" << f.code
                      << "]\n";
        }
    }
    print_table(*outcome, args.dry_run);
    if (failed) std::cout << "Nothing was made: every row must pass first.\n";
    return failed ? exit_failed : exit_ok;
}

} // namespace

void add_fleet_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "fleet", "Make one project per row of a sites file from a template project, all or none");
    auto args = std::make_shared<FleetArgs>();
    cmd->add_option("SITES", args->sites,
                    "The sites file (CSV): the project's name, then a column per placeholder")
        ->required();
    add_template_option(*cmd, args->from);
    cmd->add_flag("--dry-run", args->dry_run, "Show what would be made, make nothing");
    add_projects_option(*cmd, args->projects);
    cmd->callback([args, &result] { result = run_fleet(*args); });
}

} // namespace corvane::cli
