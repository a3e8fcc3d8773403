#include "core/shell/shell.h"

#include "core/common/folder_lock.h"
#include "core/common/path_util.h"
#include "core/fleet/placeholder.h"
#include "core/image/compiler.h"
#include "core/shell/project.h"
#include "core/shell/project_template.h"
#include "core/text/language_file.h"

namespace corvane::core {

namespace {
constexpr int text_no_project = 18;
constexpr int text_update_failed = 28;
constexpr int text_settings_not_saved = 29;
constexpr int text_language_unreadable = 5008;
} // namespace

void Shell::start(const AppFolders& folders) {
    set_folders(state_, folders);
    // A project an import was replacing when the program died goes back now; when another run
    // holds the projects folder, that run does it.
    (void)ProjectsLock::for_making(state_.Path_Projects, LockWait::none());
    state_.Name_Project.clear();
    state_.Update_Read_Back = true;
    apply_settings(state_, read_settings(state_.Path_Data / settings_file_name));
    Init_Language(state_.Text_Table, language_folders(state_), state_.Language_Name);
    activate_remembered_project(state_);
    state_.Row_Clipboard = {};
}

Result<> Shell::project_step_allowed() const {
    if (!state_.project_active()) return Failure(text_no_project);
    return {};
}

Result<> Shell::create_project(std::string_view name) {
    const Result<std::filesystem::path> created = core::create_project(state_.Path_Projects, name);
    // Returning here leaves the project that was active before in place.
    if (!created) return created.failure();
    activate_project(state_, std::string(name));
    return {};
}

std::vector<std::string> Shell::template_placeholders(const std::string& based_on) const {
    if (!project_folder_exists(state_.Path_Projects, based_on)) return {};
    const auto found = fleet::find_placeholders(state_.Path_Projects / path_from_utf8(based_on));
    return found ? fleet::placeholder_names(*found) : std::vector<std::string>{};
}

Result<> Shell::create_project_from(std::string_view name, const std::string& based_on,
                                    const std::vector<std::pair<std::string, std::string>>& values,
                                    TemplateCheck* check) {
    if (check) *check = {};
    if (!project_folder_exists(state_.Path_Projects, based_on)) return Failure(987);
    const Result<std::filesystem::path> created = create_project_from_template(
        state_.Path_Projects, name, state_.Path_Projects / path_from_utf8(based_on), values,
        state_.Text_Table, check);
    if (!created) return created.failure();
    activate_project(state_, std::string(name));
    return {};
}

void Shell::open_project(const std::string& name) {
    activate_project(state_, name);
}

Shell::ProjectList Shell::project_list() const {
    ProjectList list;
    list.names = Load_Existing_Configuration(state_.Path_Projects);
    list.selected = preselected_project(list.names);
    return list;
}

int Shell::preselected_project(const std::vector<std::string>& names) const {
    // The active name is the project's path relative to the projects folder: /p/Plant under /p
    // gives "Plant".
    const std::string active =
        state_.project_active()
            ? utf8_from_path(state_.Path_Project.lexically_relative(state_.Path_Projects))
            : std::string();
    const int found = Search_Open_Conf(names, active);
    // With names but no match the first one is taken; an empty list keeps the negative result.
    if (found < 0 && !names.empty()) return 0;
    return found;
}

Result<> Shell::load_language(const std::string& language) {
    const Result<> loaded =
        Load_Chosen_Language(state_.Text_Table, language_folders(state_), language);
    if (!loaded) return loaded.failure().under(text_language_unreadable);
    return {};
}

Result<> Shell::save_settings() const {
    const WriteResult written =
        write_settings(state_.Path_Data / settings_file_name, settings_of(state_));
    if (!written) return written.failure().under(text_settings_not_saved);
    return {};
}

UpdateInputs Shell::update_inputs() const {
    return {{state_.Last_IP_Address, state_.Update_Option, state_.Update_Read_Back},
            {state_.Path_Master, state_.Path_Project, state_.Path_Data, state_.Path_Updater}};
}

void Shell::remember_update(const RememberedUpdate& chosen) {
    state_.Last_IP_Address = chosen.address;
    state_.Update_Option = chosen.option;
    state_.Update_Read_Back = chosen.read_back;
}

Result<> Shell::build_bank_files() const {
    const CompileResult compiled = compile_project(ProjectFiles::in(state_.Path_Project));
    // A failed compilation returns before any bank file is written.
    if (!compiled) return compiled.failure().under(text_update_failed);
    const WriteResult written = write_bank_files(state_.Path_Project, *compiled);
    if (!written) return written.failure().under(text_update_failed);
    return {};
}

} // namespace corvane::core
