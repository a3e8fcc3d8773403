#pragma once

#include <string>

namespace corvane::platform {

// Opens an address with the desktop's default program for it (a web page in the browser).
// Gives false when the desktop could not open it.
bool open_url(const std::string& url);

} // namespace corvane::platform
