#include "cli/check_report.h"
#include "cli/commands.h"
#include "cli/projects_folder.h"

#include "core/common/path_util.h"
#include "core/common/text_table.h"
#include "core/shell/project_template.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct NewArgs {
    std::string name;
    std::string from;
    std::vector<std::string> sets;
    std::string projects;
};

int run_new(const NewArgs& args) {
    core::TextTable texts;
    texts.Build_Text_Table();
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& set : args.sets) {
        const std::size_t equals = set.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::cerr << "error: --set " << set << ": give KEY=VALUE\n";
            return exit_usage;
        }
        values.emplace_back(set.substr(0, equals), set.substr(equals + 1));
    }
    const fs::path projects = projects_folder(args.projects);
    const fs::path template_dir = find_project_or_say(args.from, projects);
    if (template_dir.empty()) return exit_failed;
    const core::Result<core::ProjectsLock> lock = lock_projects_or_say(projects);
    if (!lock) return exit_failed;
    core::TemplateCheck check;
    const core::Result<fs::path> made = core::create_project_from_template(
        projects, args.name, template_dir, values, texts, &check);
    if (made) std::cout << "Made " << core::utf8_from_path(*made) << '\n';
    // What the check found, before the verdict: a refusal by the check is one of these.
    const FindingCounts counts = count_findings(check.findings);
    if (made || !check.findings.empty()) print_findings_text(check.findings, counts);
    if (!made) {
        std::cerr << "error: " << core::message_text(texts, made.failure()) << '\n';
        if (counts.errors > 0) std::cout << "Nothing was made: the project must pass first.\n";
        return exit_failed;
    }
    return exit_ok;
}

} // namespace

void add_new_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "new", "Make a project from a template project, every placeholder ${NAME} replaced");
    auto args = std::make_shared<NewArgs>();
    cmd->add_option("NAME", args->name, "The new project's name")->required();
    add_template_option(*cmd, args->from);
    cmd->add_option("--set", args->sets, "A placeholder's value, KEY=VALUE; once per placeholder");
    add_projects_option(*cmd, args->projects);
    cmd->callback([args, &result] { result = run_new(*args); });
}

} // namespace corvane::cli
