#pragma once

#include "core/common/result.h"

#include <string_view>

namespace corvane::core {

// The rule for the name of a new project, whichever way it comes in (typed, given to new, fleet
// or import, or taken from a project file that was sent): not empty (text 107); otherwise text
// 105 with the rule the name breaks after it: UTF-8 text, no character that cannot be seen (a
// control character, the byte-order mark, a zero-width or direction mark, the soft hyphen), no
// dot at the start (such a folder is hidden, so the project would never be listed, and the
// hidden folders of the projects folder are the program's own), and one plain folder name that
// would also survive a copy to Windows. Whether a folder of that name exists is the caller's
// question; same_project_name answers it.
Result<> check_project_name(std::string_view name);

// Whether two project names read as the same name: equal once both are in Unicode
// Normalization Form C and letter case is set aside, since the projects are shared with file
// systems that ignore case.
bool same_project_name(std::string_view a, std::string_view b);

} // namespace corvane::core
