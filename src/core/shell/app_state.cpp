#include "core/shell/app_state.h"

#include "core/common/path_util.h"

#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

void set_folders(AppState& state, const fs::path& exe_dir) {
    state.Path_Exe = exe_dir;
    state.Path_Master = exe_dir / "MASTER";
    state.Path_Projects = exe_dir / "PROJECTS";
    state.Path_Language = exe_dir / "LANGUAGE";
    for (const fs::path* folder :
         {&state.Path_Master, &state.Path_Projects, &state.Path_Language}) {
        std::error_code ec;
        fs::create_directory(*folder, ec);
    }
}

void apply_settings(AppState& state, const Settings& s) {
    state.Name_Project = s.projectname;
    state.Last_IP_Address = s.ipaddress;
    state.Language_Name = s.language;
    state.enable_internet = s.enable_internet;
    state.enable_update = s.enable_update;
    state.enable_jump_field_tables = s.enable_jump_field_tables;
    state.Double_Click_Auto_Size = s.Double_Click_Auto_Size;
}

Settings settings_of(const AppState& state) {
    Settings s;
    s.projectname = state.Name_Project;
    s.ipaddress = state.Last_IP_Address;
    s.language = state.Language_Name;
    s.enable_internet = state.enable_internet;
    s.enable_update = state.enable_update;
    s.enable_jump_field_tables = state.enable_jump_field_tables;
    s.Double_Click_Auto_Size = state.Double_Click_Auto_Size;
    return s;
}

void activate_remembered_project(AppState& state) {
    if (!state.Name_Project.empty() &&
        project_folder_exists(state.Path_Projects, state.Name_Project))
        state.Path_Project = state.Path_Projects / path_from_utf8(state.Name_Project);
    else
        state.Path_Project.clear();
    state.files = Set_Files(state.Path_Project);
}

void activate_project(AppState& state, const std::string& name) {
    state.Name_Project = name;
    if (name.empty())
        state.Path_Project.clear();
    else
        state.Path_Project = state.Path_Projects / path_from_utf8(name);
    state.files = Set_Files(state.Path_Project);
}

} // namespace corvane::core
