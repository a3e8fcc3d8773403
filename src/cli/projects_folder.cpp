#include "cli/projects_folder.h"

#include "app/layout.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/text_table.h"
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

core::Result<fs::path> find_project(const std::string& given, const fs::path& projects) {
    const fs::path as_path = core::path_from_utf8(given);
    const core::Result<core::EntryType> there = core::look_up(as_path);
    if (!there) return there.failure();
    if (*there == core::EntryType::folder) return as_path;
    if (!core::is_plain_file_name(given)) return fs::path();
    const core::Result<core::EntryType> named = core::look_up(projects / as_path);
    if (!named) return named.failure();
    return *named == core::EntryType::folder ? projects / as_path : fs::path();
}

fs::path find_project_or_say(const std::string& given, const fs::path& projects) {
    const core::Result<fs::path> found = find_project(given, projects);
    if (!found) {
        std::cerr << "error: " << found.reason() << '\n';
        return {};
    }
    if (found->empty())
        std::cerr << "error: " << given << " is neither a project folder nor a project in "
                  << core::utf8_from_path(projects) << '\n';
    return *found;
}

bool project_folder_or_say(const fs::path& dir) {
    const core::Result<core::EntryType> there = core::look_up(dir);
    if (!there)
        std::cerr << "error: " << there.reason() << '\n';
    else if (*there != core::EntryType::folder)
        std::cerr << "error: " << core::utf8_from_path(dir) << " is not a project folder\n";
    return there && *there == core::EntryType::folder;
}

core::Result<core::ProjectsLock> lock_projects_or_say(const fs::path& projects,
                                                      std::function<bool()> interrupted) {
    std::error_code ec;
    fs::create_directories(projects, ec);
    core::LockWait wait;
    wait.at_most.reset();
    wait.cancelled = std::move(interrupted);
    wait.on_wait = [&projects] {
        std::cerr << "waiting: another run is using the projects folder "
                  << core::utf8_from_path(projects) << '\n';
    };
    core::Result<core::ProjectsLock> lock = core::ProjectsLock::for_making(projects, wait);
    if (!lock && !(wait.cancelled && wait.cancelled())) {
        core::TextTable texts;
        texts.Build_Text_Table();
        std::cerr << "error: " << core::message_text(texts, lock.failure()) << '\n';
    }
    return lock;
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
