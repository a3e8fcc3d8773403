#pragma once

#include "core/common/row_operations.h"
#include "core/common/text_table.h"
#include "core/shell/project.h"
#include "core/shell/settings.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::core {

// The state every window reads: folders, the active project, the remembered settings (the
// members of Settings, Name_Project naming the active project) and the text table. The main
// window owns it for the whole run.
struct AppState : Settings {
    // Settings' comparison would look at the settings part only.
    bool operator==(const AppState&) const = delete;

    TextTable Text_Table;

    std::filesystem::path Path_Exe;
    std::filesystem::path Path_Master;
    std::filesystem::path Path_Projects;
    std::filesystem::path Path_Language; // the user's language files, writable
    // Where Corvane.xml and the updater job are written: Path_Exe in the portable layout.
    std::filesystem::path Path_Data;
    // Read-only languages installed with the program, listed after the user's; empty if none.
    std::filesystem::path Path_Language_Shipped;
    // The updater program: beside the executable, or where the install rules put it.
    std::filesystem::path Path_Updater;

    std::filesystem::path Path_Project; // empty: no project is active
    ProjectPaths files;                 // formed by Set_Files from Path_Project

    int Update_Option = 0;
    bool Update_Read_Back = true;

    // The row last copied in any table, for a paste in any other, in any window.
    RowClipboard Row_Clipboard;

    bool project_active() const { return !Path_Project.empty(); }
    // The text of an entry of the table.
    const std::string& text(int number) const { return Text_Table[number]; }
};

// The two options every table of the program follows: Enter moves to the next cell, and a
// double-click on a header fits its column.
struct TableOptions {
    bool enter_jumps = false;
    bool header_auto_size = false;
};
inline TableOptions table_options(const AppState& state) {
    return {state.enable_jump_field_tables, state.Double_Click_Auto_Size};
}

// The folders of a run, decided once at start-up by the program that owns main().
struct AppFolders {
    std::filesystem::path exe;               // the executable's folder
    std::filesystem::path data;              // holds MASTER, PROJECTS, LANGUAGE and Corvane.xml
    std::filesystem::path shipped_languages; // read-only languages installed with it, or empty
    std::filesystem::path updater;           // the updater program
};

// The folder of the data folder that holds the projects, one folder each.
inline constexpr const char* projects_folder_name = "PROJECTS";

// The portable layout: everything beside the executable.
AppFolders portable_folders(const std::filesystem::path& exe_dir);

// Sets the folders and creates MASTER, PROJECTS and LANGUAGE in the data folder where they are
// missing; a folder that cannot be created is not reported.
void set_folders(AppState& state, const AppFolders& folders);
void set_folders(AppState& state, const std::filesystem::path& exe_dir);

// The folders whose language files the options dialog lists: the user's first, whose files take
// precedence over the shipped ones of the same name.
std::vector<std::filesystem::path> language_folders(const AppState& state);

// Copies the settings file's values into the state, and the state's back into a settings record.
void apply_settings(AppState& state, const Settings& settings);
Settings settings_of(const AppState& state);

// Makes the remembered project active when its folder exists inside the projects folder;
// otherwise no project is active and the name is kept, to be remembered again.
void activate_remembered_project(AppState& state);

// Makes the named project active, or none for an empty name, and forms its file paths.
void activate_project(AppState& state, const std::string& name);

} // namespace corvane::core
