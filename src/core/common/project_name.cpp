#include "core/common/project_name.h"

#include "core/common/path_util.h"

namespace corvane::core {

Result<> check_project_name(std::string_view name) {
    if (name.empty()) return Failure(107);
    // New names must also survive the copy to a Windows machine; existing folders with such
    // names still open.
    if (!is_plain_file_name(name) || !is_portable_file_name(name)) return Failure(105);
    return {};
}

} // namespace corvane::core
