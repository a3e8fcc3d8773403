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

// Compares two names with ASCII letters folded to one case, as a file system that ignores
// case compares them.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Orders two names with ASCII letters folded to lower case, for lists shown sorted.
bool less_ignoring_case(std::string_view a, std::string_view b);

} // namespace corvane::core
