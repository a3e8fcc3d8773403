#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::core {

// Paths from and to the program's UTF-8 text, whatever the system's own encoding of names.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// True when the name is one plain entry of a folder: not empty, not "." or "..", without a
// path separator, a drive or a NUL, so that folder / name stays inside folder.
bool is_plain_file_name(std::string_view name);

// Compares two UTF-8 names with every letter folded to one case (Unicode simple case folding,
// "ÜBER" equals "über"), as a file system that ignores case compares them.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Orders two UTF-8 names by their case-folded characters, for lists shown sorted.
bool less_ignoring_case(std::string_view a, std::string_view b);

// The rule of Windows that a new file or folder name breaks, so that it would not travel to
// such a machine: none; a character Windows forbids in names (< > : " / \ | ? * or a control
// character); a blank or a dot at the end; a reserved device name (CON, PRN, AUX, NUL,
// COM1 ... COM9, LPT1 ... LPT9, with or without an extension). part is the forbidden
// character or the device name, a view into the name.
struct WindowsNameFault {
    enum class Rule { none, forbidden_character, blank_or_dot_at_end, device_name };
    Rule rule = Rule::none;
    std::string_view part;
};
WindowsNameFault windows_name_fault(std::string_view name);

// True when the name breaks none of those rules.
bool is_portable_file_name(std::string_view name);

} // namespace corvane::core
