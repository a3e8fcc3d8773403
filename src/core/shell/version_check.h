#pragma once

#include <functional>
#include <string_view>

namespace corvane::core {

// Asks the maker's server whether a newer version of the configurator exists. The answer comes
// through done, at once or later; a check that fails answers false.
class VersionCheck {
public:
    virtual ~VersionCheck() = default;
    virtual void Check_Version(std::function<void(bool newer)> done) = 0;
};

// Reads a version text such as "VER. 1.306" as 1306: the text after the first blank, whose 1st,
// 3rd, 4th and 5th characters form the number (the separator is not looked at). -1 when the
// text holds no version of that form. (Conv_Version: "convert the version".)
int Conv_Version(std::string_view Ver_str);

// True when the update endpoint's reply names a version newer than this program's own. An empty
// reply (a failed request gives one) and "VER. 0.000", the endpoint's "unknown", are not newer.
bool newer_version_in_reply(std::string_view response);

} // namespace corvane::core
