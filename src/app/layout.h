#pragma once

#include "core/shell/app_state.h"

#include <filesystem>

namespace corvane::app {

// What the choice of layout looks at.
struct LayoutInputs {
    std::filesystem::path exe_dir;   // the executable's folder
    bool exe_dir_writable = false;   // whether a file can be created there
    std::filesystem::path data_home; // the user's data folder (XDG data home); empty if unknown
};

// The folder of the user's files inside the data home: as Linux names such folders, and as
// Windows does under %LOCALAPPDATA%.
#ifdef _WIN32
inline constexpr const char* user_data_folder = "Corvane";
#else
inline constexpr const char* user_data_folder = "corvane";
#endif

// Portable when the executable's folder is writable and is not part of an installation;
// installed otherwise: the user's files in <data home>/<user_data_folder>, the languages
// shipped with the program listed beside the user's, the updater where the install rules put it.
core::AppFolders choose_folders(const LayoutInputs& inputs);

// The folders of this run, for the program at exe_dir.
core::AppFolders folders_for(const std::filesystem::path& exe_dir);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share (on Windows %LOCALAPPDATA%).
std::filesystem::path user_data_home();

// Whether a file can be created in the folder (tried, then removed).
bool folder_writable(const std::filesystem::path& folder);

// The executable's own folder.
std::filesystem::path executable_dir(const char* argv0);

} // namespace corvane::app
