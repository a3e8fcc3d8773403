#pragma once

#include "core/common/result.h"

#include <string_view>

namespace corvane::core {

// The rule for the name of a new project, whichever way it comes in (typed, or taken from a
// project file that was sent): not empty (text 107), one plain folder name that would also
// survive a copy to Windows (text 105). Whether a folder of that name exists is the caller's
// question.
Result<> check_project_name(std::string_view name);

} // namespace corvane::core
