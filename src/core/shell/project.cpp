#include "core/shell/project.h"

#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/project_name.h"
#include "core/common/staged_folder.h"

#include <algorithm>
#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

// Set_Files forms other_models in this order, so an index here is also the index there. The size
// is repeated in the header's declaration and has to change with it.
const std::array<std::string_view, 21> other_model_file_names = {"M_Bus.xml",
                                                                 "ModbusM_SetAccess.xml",
                                                                 "ModbusTCPM_SetAccess.xml",
                                                                 "MQTT_Set_Access.xml",
                                                                 "CAN_Rec_Frames.xml",
                                                                 "CAN_Send_Frames.xml",
                                                                 "SDO_Server_CANopen.xml",
                                                                 "SDO_Client_CANopen.xml",
                                                                 "PDO_CANopen.xml",
                                                                 "DNETM_Net.xml",
                                                                 "DNETM_DefOff.xml",
                                                                 "J1939_Rec_Frames.xml",
                                                                 "J1939_Send_Frames.xml",
                                                                 "NMEA_Rec_Frames.xml",
                                                                 "NMEA_Send_Frames.xml",
                                                                 "DMX_Default_Values.xml",
                                                                 "KNX_SetAccess.xml",
                                                                 "SNMP_Trap.xml",
                                                                 "SNMP_Manager.xml",
                                                                 "BACnet_Slave_SetAccess.xml",
                                                                 "BACnet_Master_Access.xml"};

ProjectPaths Set_Files(const fs::path& Path_Project) {
    ProjectPaths p;
    // Without this return an empty folder would give relative paths such as "ParGen.xml", which
    // point into the current directory.
    if (Path_Project.empty()) return p;
    p.File_ParGen = Path_Project / "ParGen.xml";
    p.File_MQTT_Set_Topic = Path_Project / "MQTT_Set_Topic.xml";
    p.File_DALI_Access = Path_Project / "DALI_Access.xml";
    p.File_DALI2_Access = Path_Project / "DALI2_Access.xml";
    p.other_models.reserve(other_model_file_names.size());
    for (const std::string_view name : other_model_file_names)
        p.other_models.push_back(Path_Project / name);
    return p;
}

namespace {

constexpr int text_system_refused = 5077;

// A folder entry whose name reads the same (same_project_name: other letter case, accents
// typed another way) counts as the same project.
Result<bool> name_taken(const fs::path& Path_Projects, std::string_view name) {
    const Result<EntryType> there = look_up(Path_Projects / path_from_utf8(name));
    if (!there) return there.failure();
    if (*there != EntryType::absent) return *there == EntryType::folder;
    std::error_code ec;
    for (fs::directory_iterator it(Path_Projects, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec) &&
            same_project_name(utf8_from_path(it->path().filename()), name))
            return true;
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        return Failure::because("cannot read " + utf8_from_path(Path_Projects) + ": " +
                                ec.message());
    return false;
}

} // namespace

Result<> check_new_project_name(const fs::path& Path_Projects, std::string_view name) {
    if (Result<> rule = check_project_name(name); !rule) return rule;
    const Result<bool> taken = name_taken(Path_Projects, name);
    // A name the system cannot even look up (too long, say) is one it would not make.
    if (!taken) return Failure(105, {}, taken.reason()).with_detail(text_system_refused);
    if (*taken) return Failure(106);
    return {};
}

Result<fs::path> create_project(const fs::path& Path_Projects, std::string_view name,
                                const LockWait& wait) {
    if (Result<> rule = check_project_name(name); !rule) return rule.failure();
    const Result<EntryType> projects = look_up(Path_Projects);
    if (!projects) return Failure(105, {}, projects.reason());
    if (*projects != EntryType::folder) return Failure(105);
    const Result<ProjectsLock> lock = ProjectsLock::for_making(Path_Projects, wait);
    if (!lock) return lock.failure();
    if (Result<> allowed = check_new_project_name(Path_Projects, name); !allowed)
        return allowed.failure();
    const fs::path folder = Path_Projects / path_from_utf8(name);
    // The system's refusal to make the folder comes after the rule's text.
    Result<StagedFolder> staged = StagedFolder::create(folder);
    if (!staged) return Failure(105, {}, staged.reason()).with_detail(text_system_refused);
    // A project without its bin folder is still a project: the compile makes it.
    (void)staged->add_folder("bin");
    if (WriteResult placed = staged->place(); !placed)
        return Failure(105, {}, placed.reason()).with_detail(text_system_refused);
    return folder;
}

std::vector<std::string> Load_Existing_Configuration(const fs::path& Path_Projects) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable projects folder gives an empty list, the same as one without
    // projects.
    for (fs::directory_iterator it(Path_Projects, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = utf8_from_path(it->path().filename());
        if (name.starts_with('.')) continue;
        std::error_code type_ec;
        // Follows links, so a link to a folder is listed as a project. The separate error code
        // leaves the loop's own untouched when one entry cannot be queried.
        if (!it->is_directory(type_ec)) continue;
        names.push_back(std::move(name));
    }
    // The system lists folders in no stable order; installers find them faster sorted.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return less_ignoring_case(a, b);
    });
    return names;
}

// Searching "OFFICE" in {"Hall", "Office"} gives 1. If two names differ only in case, the earlier
// one is returned even when the later matches exactly.
int Search_Open_Conf(const std::vector<std::string>& names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equal_ignoring_case(names[i], name)) return static_cast<int>(i);
    return -1;
}

bool project_folder_exists(const fs::path& Path_Projects, std::string_view name) {
    if (!is_plain_file_name(name)) return false;
    const Result<EntryType> there = look_up(Path_Projects / path_from_utf8(name));
    return there && *there == EntryType::folder;
}

} // namespace corvane::core
