#pragma once

#include <filesystem>

namespace corvane::bench {

// Writes the largest project the dialogs can make into dir: every communication setting with
// certificates of several KB, 100 published topics with long templates, subscriptions,
// 64 devices, 256 rules and 250 functions.
void write_maximal_project(const std::filesystem::path& dir);

} // namespace corvane::bench
