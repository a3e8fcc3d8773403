#pragma once

#include <functional>

namespace corvane::core {

// Asks the maker's server whether a newer version of the configurator exists. The answer comes
// through done, at once or later; a check that fails answers false.
class VersionCheck {
public:
    virtual ~VersionCheck() = default;
    virtual void Check_Version(std::function<void(bool newer)> done) = 0;
};

} // namespace corvane::core
