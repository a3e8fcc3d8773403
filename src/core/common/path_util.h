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

// The reason a new file or folder name would not travel to Windows: 0 when it would; otherwise
// the name ends with a blank or a dot, holds a character Windows forbids in names
// (< > : " / \ | ? * or a control character), or is a reserved device name (CON, PRN, AUX,
// NUL, COM1 ... COM9, LPT1 ... LPT9, with or without an extension).
bool is_portable_file_name(std::string_view name);

} // namespace corvane::core
