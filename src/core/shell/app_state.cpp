#include "core/shell/app_state.h"

#include "core/common/path_util.h"
#include "core/update/update_job.h"

#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

AppFolders portable_folders(const fs::path& exe_dir) {
    // One folder serves as both program and data folder. The empty third member means no shipped
    // languages, so language_folders then returns the user's folder alone.
    return {exe_dir, exe_dir, {}, updater_program(exe_dir)};
}

void set_folders(AppState& state, const AppFolders& folders) {
    state.Path_Exe = folders.exe;
    state.Path_Data = folders.data;
    state.Path_Master = folders.data / "MASTER";
    state.Path_Projects = folders.data / projects_folder_name;
    state.Path_Language = folders.data / "LANGUAGE";
    state.Path_Language_Shipped = folders.shipped_languages;
    state.Path_Updater = folders.updater;
    // The data folder itself may be new: the first run of an installed copy.
    std::error_code ec;
    fs::create_directories(folders.data, ec);
    for (const fs::path* folder :
         {&state.Path_Master, &state.Path_Projects, &state.Path_Language}) {
        fs::create_directory(*folder, ec);
    }
}

void set_folders(AppState& state, const fs::path& exe_dir) {
    set_folders(state, portable_folders(exe_dir));
}

std::vector<fs::path> language_folders(const AppState& state) {
    std::vector<fs::path> folders{state.Path_Language};
    if (!state.Path_Language_Shipped.empty() && state.Path_Language_Shipped != state.Path_Language)
        folders.push_back(state.Path_Language_Shipped);
    return folders;
}

void apply_settings(AppState& state, const Settings& s) {
    static_cast<Settings&>(state) = s;
}

Settings settings_of(const AppState& state) {
    return static_cast<const Settings&>(state);
}

void activate_remembered_project(AppState& state) {
    if (!state.Name_Project.empty() &&
        project_folder_exists(state.Path_Projects, state.Name_Project))
        state.Path_Project = state.Path_Projects / path_from_utf8(state.Name_Project);
    else
        state.Path_Project.clear();
    state.files = Set_Files(state.Path_Project);
}

// The folder is not checked, unlike in activate_remembered_project: the paths are formed even if
// no such folder exists.
void activate_project(AppState& state, const std::string& name) {
    state.Name_Project = name;
    if (name.empty())
        state.Path_Project.clear();
    else
        state.Path_Project = state.Path_Projects / path_from_utf8(name);
    state.files = Set_Files(state.Path_Project);
}

} // namespace corvane::core
