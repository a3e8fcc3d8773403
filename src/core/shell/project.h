#pragma once

#include "core/common/folder_lock.h"
#include "core/common/result.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The full paths of a project's files, formed from its folder.
struct ProjectPaths {
    std::filesystem::path File_ParGen;
    std::filesystem::path File_MQTT_Set_Topic;
    std::filesystem::path File_DALI_Access;
    std::filesystem::path File_DALI2_Access;
    // Files that configurators of the family's other converter models keep in a project
    // folder. This model never reads or writes them, and leaves them where they are.
    std::vector<std::filesystem::path> other_models;
};

// The names of the other models' files, in the order they are formed.
extern const std::array<std::string_view, 21> other_model_file_names;

// Forms every project file path from the project folder; all empty when no project is active.
ProjectPaths Set_Files(const std::filesystem::path& Path_Project);

// Creates the folder of a new project and its bin folder. The name is taken as typed.
// Refused: a name check_project_name refuses (texts 107 and 105, the rule broken after it); a
// folder whose name reads the same that exists (same_project_name: also in other letter case
// or with its accents typed another way, text 106); a folder the system refuses to create
// (text 105, the system's reason after it). A refused name creates nothing. A bin folder that
// cannot be made is not an error. The folder is made as a StagedFolder, with the projects folder
// locked (ProjectsLock; refused with text 5023 when another run holds it longer than wait).
// Gives the new folder.
Result<std::filesystem::path> create_project(const std::filesystem::path& Path_Projects,
                                             std::string_view name, const LockWait& wait = {});
// The refusals of create_project's name, without creating anything; a projects folder that
// cannot be looked at refuses with text 105 and the reason.
Result<> check_new_project_name(const std::filesystem::path& Path_Projects, std::string_view name);

// The names of the project folders, without hidden ones, sorted without regard to case.
std::vector<std::string> Load_Existing_Configuration(const std::filesystem::path& Path_Projects);

// The position of the first name equal to this one without regard to letter case, or -1.
int Search_Open_Conf(const std::vector<std::string>& names, std::string_view name);

// True when a remembered project name names an existing folder inside the projects folder; a
// folder that cannot be looked at is none that can be opened.
bool project_folder_exists(const std::filesystem::path& Path_Projects, std::string_view name);

} // namespace corvane::core
