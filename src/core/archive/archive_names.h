#pragma once

// The names an archive may hold, shared by the export and the check.

#include "core/files/dali2_file.h"
#include "core/files/device_file.h"
#include "core/files/par_gen_file.h"
#include "core/files/topic_file.h"
#include "core/update/flash_history.h"
#include "core/update/update_job.h"

#include <array>
#include <string_view>

namespace corvane::core::archive::detail {

// The project's own files, at the top of the archive.
inline constexpr std::array<std::string_view, 4> project_files = {
    par_gen_file::file_name, topic_file::file_name, device_file::file_name, dali2_file::file_name};

// The files of a flash history copy besides the project's: the job, the updater's result and,
// under bin/, the banks.
inline constexpr std::array<std::string_view, 2> copy_files = {update_job_file_name,
                                                               flash_result_file_name};
inline constexpr std::array<std::string_view, 3> copy_banks = {"bank1.bin", "bank2.bin",
                                                               "bank3.bin"};

// The values of ParGen.xml that open the converter's connections to someone else's systems: an
// archive made without secrets blanks them, and an import that replaces a project keeps the
// project's own. Each with the text that names it to the installer.
struct Secret {
    std::string_view element;
    int text;
};
inline constexpr std::array<Secret, 4> secrets = {{{par::MQTT_Password, 5042},
                                                   {par::TLS_Client_Auth_Key, 5043},
                                                   {par::TLS_Client_Auth_Key_Password, 5044},
                                                   {par::WiFi_PWD, 5045}}};

inline bool is_secret(std::string_view name) {
    for (const Secret& s : secrets)
        if (s.element == name) return true;
    return false;
}

// The manifest's element names.
inline constexpr const char* manifest_root = "Project_Archive";
inline constexpr const char* secrets_kept = "kept";
inline constexpr const char* secrets_left_out = "left out";

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const std::string_view n : names)
        if (n == name) return true;
    return false;
}

} // namespace corvane::core::archive::detail
