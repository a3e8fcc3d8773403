#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/projects_folder.h"

#include "core/check/project_check.h"
#include "core/common/path_util.h"
#include "core/common/text_table.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct CheckArgs {
    std::string project_dir;
    bool json = false;
    bool strict = false;
};

int run_check(const CheckArgs& args) {
    const fs::path dir = core::path_from_utf8(args.project_dir);
    if (!project_folder_or_say(dir)) return exit_failed;
    core::TextTable texts;
    texts.Build_Text_Table();
    const std::vector<core::Finding> findings = core::check_project(dir, texts);
    const FindingCounts counts = count_findings(findings);
    if (args.json)
        print_findings_json(args.project_dir, findings, counts);
    else
        print_findings_text(findings, counts);
    // Information never changes the exit code.
    return counts.errors > 0 || (args.strict && counts.warnings > 0) ? exit_failed : exit_ok;
}

} // namespace

void add_check_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "check", "Check a project as stored: the windows' checks, the compile, and what the "
                 "converter would do other than meant");
    // Shared with the callback, because the options are filled and read during parsing, after this
    // function has returned.
    auto args = std::make_shared<CheckArgs>();
    cmd->add_option("PROJECT_DIR", args->project_dir, "The project folder")->required();
    cmd->add_flag("--json", args->json, "Print the findings as JSON");
    cmd->add_flag("--strict", args->strict, "Count warnings as errors for the exit code");
    cmd->callback([args, &result] { result = run_check(*args); });
}

} // namespace corvane::cli
