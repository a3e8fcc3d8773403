#include "core/common/path_util.h"

#include <algorithm>

namespace corvane::core {

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
    const std::filesystem::path p = path_from_utf8(name);
    return !p.has_root_path() && p.filename() == p;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

} // namespace corvane::core
