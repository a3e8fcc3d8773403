#include "cli/projects_folder.h"

#include "app/layout.h"
#include "core/common/path_util.h"
#include "core/shell/app_state.h"
#include "core/shell/project.h"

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

} // namespace corvane::cli
