#pragma once

#include "core/common/result.h"
#include "core/shell/app_state.h"
#include "core/shell/options.h"
#include "core/shell/project_template.h"
#include "core/update/boot_model.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::core {

// The rules of the main window, without the window: the start-up, the steps that need a
// project, the active project, the options kept on OK, the settings file, and the build of the
// bank files before the device update. The window shows what this decides.
class Shell {
public:
    // The start-up: the folders (created where missing), the remembered settings, the language
    // and the remembered project, which is active only if its folder is still there.
    void start(const AppFolders& folders);

    AppState& state() { return state_; }
    const AppState& state() const { return state_; }
    const TextTable& texts() const { return state_.Text_Table; }

    // Steps 2 to 5 need an active project; without one they are refused with text 18.
    Result<> project_step_allowed() const;

    // Creates the folder of a new project (see create_project) and makes it the active one.
    Result<> create_project(std::string_view name);
    // The placeholders of a project that a new one may be based on, each once, in file order;
    // none for a project without any, or one that cannot be read.
    std::vector<std::string> template_placeholders(const std::string& based_on) const;
    // Creates a new project from an existing one, its placeholders replaced by the values, once
    // it passes the check (see create_project_from_template, which fills in check), and makes
    // it the active one.
    Result<> create_project_from(std::string_view name, const std::string& based_on,
                                 const std::vector<std::pair<std::string, std::string>>& values,
                                 TemplateCheck* check = nullptr);
    // Makes the named project active, or none for an empty name.
    void open_project(const std::string& name);
    // What the open dialog lists: the project folders, and the one selected first.
    struct ProjectList {
        std::vector<std::string> names;
        int selected = -1;
    };
    ProjectList project_list() const;
    // The name selected first: the active project (letter case aside), else the first name; -1
    // for an empty list.
    int preselected_project(const std::vector<std::string>& names) const;

    OptionChoices options() const { return option_choices(state_); }
    void apply_options(const OptionChoices& choices) { apply_option_choices(state_, choices); }
    // Loads a language into the text table, for the windows to show at once; the language kept
    // in the settings changes only with apply_options. A language file that cannot be read
    // leaves the texts as they were; the failure comes under text 5008.
    Result<> load_language(const std::string& language);
    // The version check runs on its timer only with both internet options on.
    bool version_timer_wanted() const { return state_.enable_internet && state_.enable_update; }

    // Writes the settings file; a failure comes under text 29.
    Result<> save_settings() const;

    // What the update dialog opens with: the choices of the last update that reached its
    // device, and where the update finds its files.
    UpdateInputs update_inputs() const;
    // Keeps the choices of an update that reached its device, for the next opening and the
    // settings file.
    void remember_update(const RememberedUpdate& chosen);

    // Compiles the active project and writes its three bank files, before the update dialog
    // opens; a failure of either comes under text 28.
    Result<> build_bank_files() const;

private:
    AppState state_;
};

} // namespace corvane::core
