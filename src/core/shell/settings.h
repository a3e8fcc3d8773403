#pragma once

#include "core/common/file_io.h"

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

namespace corvane::core {

// The values the program keeps from one run to the next, each with its default. Where each is
// kept in the settings file is declared once, in settings_table below.
struct Settings {
    std::string Name_Project = "";                 // the project active at the end of the run
    std::string Last_IP_Address = "192.168.2.205"; // the device of the last update
    std::string Language_Name = "English";
    bool enable_internet = false;
    bool enable_update = false;
    bool enable_jump_field_tables = false;
    bool Double_Click_Auto_Size = false;
    bool operator==(const Settings&) const = default;
};

// How a value is kept as an element's text: read gets the text of an element that is there (a
// missing element leaves the default), write gives the text to store.
template <typename T> struct SettingFormat {
    T (*read)(const std::string& text);
    std::string (*write)(const T& value);
};

std::string read_text_setting(const std::string& text);
std::string write_text_setting(const std::string& value);
bool read_flag_1_0(const std::string& text);
std::string write_flag_1_0(const bool& on);

// The text exactly as found, blanks included; an empty value is written as an empty element.
inline constexpr SettingFormat<std::string> text_setting{read_text_setting, write_text_setting};
// "1" or "0": on only when the text is exactly "1", so " 1", "01" or "true" read as off.
inline constexpr SettingFormat<bool> flag_1_0{read_flag_1_0, write_flag_1_0};

// Whether the options dialog shows a setting, so that its OK keeps the dialog's value.
enum class ChosenIn { options_dialog, elsewhere };

// One setting: where it is kept in the file, the member of Settings that holds it, and how its
// text is read and written.
template <typename T> struct SettingValue {
    const char* group;   // the element under the root that holds it
    const char* element; // its own element inside the group
    T Settings::*member;
    SettingFormat<T> format;
    ChosenIn chosen_in;
};

// Every setting, in the order of the file. A group is written where its first setting comes and
// holds every setting that names it. Adding a setting: a member of Settings with its default,
// and one entry here.
inline constexpr std::tuple settings_table{
    SettingValue<std::string>{"lastproj", "projectname", &Settings::Name_Project, text_setting,
                              ChosenIn::elsewhere},
    SettingValue<std::string>{"lastipadd", "ipaddress", &Settings::Last_IP_Address, text_setting,
                              ChosenIn::elsewhere},
    SettingValue<std::string>{"lastlang", "language", &Settings::Language_Name, text_setting,
                              ChosenIn::options_dialog},
    SettingValue<bool>{"lastinternet", "enable_internet", &Settings::enable_internet, flag_1_0,
                       ChosenIn::options_dialog},
    SettingValue<bool>{"lastinternet", "enable_update", &Settings::enable_update, flag_1_0,
                       ChosenIn::options_dialog},
    SettingValue<bool>{"lastinternet", "enable_jump_field_tables",
                       &Settings::enable_jump_field_tables, flag_1_0, ChosenIn::options_dialog},
    SettingValue<bool>{"lastinternet", "Double_Click_Auto_Size", &Settings::Double_Click_Auto_Size,
                       flag_1_0, ChosenIn::options_dialog},
};

// Calls f with every SettingValue of the table, in its order.
template <typename F> void for_each_setting(F&& f) {
    std::apply([&f](const auto&... setting) { (f(setting), ...); }, settings_table);
}

// The settings file's name, beside the executable.
inline constexpr const char* settings_file_name = "Corvane.xml";

// Reads the settings file. A missing, unreadable or malformed file gives every default; a
// missing group or element gives that one value's default. The root may have any name.
Settings read_settings(const std::filesystem::path& file);

// The settings file's text: Conf_Settings with its groups, no XML declaration.
std::string settings_xml(const Settings& settings);

// Replaces the settings file through the atomic writer.
WriteResult write_settings(const std::filesystem::path& file, const Settings& settings);

} // namespace corvane::core
