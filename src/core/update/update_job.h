#pragma once

#include "core/common/file_io.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// What the update dialog asks of the updater.
enum UpdateOptionIndex {
    firmware_and_configuration = 0,
    firmware_only = 1,
    configuration_only = 2
};

// The job file and the updater lie beside the configurator's executable.
inline constexpr const char* update_job_file_name = "Ethernet_Update.xml";
#ifdef _WIN32
inline constexpr const char* updater_file_name = "Ethernet_Update.exe";
#else
inline constexpr const char* updater_file_name = "Ethernet_Update";
#endif
// The firmware image supplied with the configurator, in its MASTER folder.
inline constexpr const char* firmware_file_name = "Sim30512.sim";

// This model's protection code, a setting of the build: "0x" and three hexadecimal digits.
std::string_view protection_code();

// Everything the job file is made of.
struct UpdateJob {
    std::string IP_Address_Dev; // the four address boxes joined with "."
    int option = firmware_and_configuration;
    bool read_back = true;
    std::filesystem::path Path_Master;  // holds the firmware file
    std::filesystem::path Path_Project; // holds bin/bank1.bin ... bank3.bin
    std::string protection{protection_code()};
};

// The job file's text: the Ethernet_Update document with its header and one Operation per
// step (firmware, then banks 1, 2 and 3, as the option asks).
std::string update_job_xml(const UpdateJob& job);

// The first file the job names that is not there (or is no file), in the order of its steps;
// nullopt when every one is; a failure when one cannot be looked at. The updater refuses a job
// that names a missing file.
Result<std::optional<std::filesystem::path>> missing_job_file(const UpdateJob& job);

// Writes the job file into Path_Exe through the atomic writer, replacing any earlier one.
// The files it names are not checked. (The name: the XML parameters of a new boot, the
// converter's start on the new firmware and banks.)
WriteResult Compile_XML_Parameter_New_Boot(const UpdateJob& job,
                                           const std::filesystem::path& Path_Exe);

// The updater program beside the executable.
inline std::filesystem::path updater_program(const std::filesystem::path& Path_Exe) {
    return Path_Exe / updater_file_name;
}

// The updater reads the job beside itself when started without arguments. An installed copy
// writes the job into the user's data folder instead, and names it as the one argument.
std::vector<std::string> updater_arguments(const std::filesystem::path& job_folder,
                                           const std::filesystem::path& updater);

} // namespace corvane::core
