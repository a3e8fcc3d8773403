#pragma once

#include "core/common/file_io.h"

#include <filesystem>
#include <string>

namespace corvane::core {

// The values the program keeps from one run to the next, with their defaults.
struct Settings {
    std::string projectname;
    std::string ipaddress = "192.168.2.205";
    std::string language = "English";
    bool enable_internet = false;
    bool enable_update = false;
    bool enable_jump_field_tables = false;
    bool Double_Click_Auto_Size = false;
    bool operator==(const Settings&) const = default;
};

// The settings file's name, beside the executable.
inline constexpr const char* settings_file_name = "Corvane.xml";

// Reads the settings file. A missing, unreadable or malformed file gives every default; a
// missing element gives that one value's default. A flag is on only when its text is "1".
Settings read_settings(const std::filesystem::path& file);

// The settings file's text: Conf_Settings with its four groups, no XML declaration.
std::string settings_xml(const Settings& settings);

// Replaces the settings file through the atomic writer.
WriteResult write_settings(const std::filesystem::path& file, const Settings& settings);

} // namespace corvane::core
