#include "cli/projects_folder.h"

#include "app/layout.h"
#include "core/common/path_util.h"
#include "core/shell/app_state.h"
#include "core/shell/project.h"

#include <iostream>
#include <system_error>

namespace corvane::cli {

namespace fs = std::filesystem;

fs::path projects_folder(const std::string& given) {
    if (!given.empty()) return core::path_from_utf8(given);
    // The same name the configurator forms; nothing is created here.
    return app::folders_for(app::executable_dir(nullptr)).data / core::projects_folder_name;
}

fs::path find_project(const std::string& given, const fs::path& projects) {
    std::error_code ec;
    const fs::path as_path = core::path_from_utf8(given);
    if (fs::is_directory(as_path, ec)) return as_path;
    if (core::project_folder_exists(projects, given)) return projects / as_path;
    return {};
}

fs::path find_project_or_say(const std::string& given, const fs::path& projects) {
    fs::path found = find_project(given, projects);
    if (found.empty())
        std::cerr << "error: " << given << " is neither a project folder nor a project in "
                  << core::utf8_from_path(projects) << '\n';
    return found;
}

void add_projects_option(CLI::App& command, std::string& projects) {
    command.add_option("--projects", projects,
                       "The projects folder (default: the one the configurator uses)");
}

void add_template_option(CLI::App& command, std::string& from) {
    command.add_option("--from", from, "The template: a project folder or a project's name")
        ->required();
}

} // namespace corvane::cli
