#pragma once

#include <filesystem>
#include <string>

namespace corvane::cli {

// The folder the configurator keeps its projects in: the one given with --projects, else the
// one the configurator itself would use (beside it when portable, else the user's data folder).
std::filesystem::path projects_folder(const std::string& given);

// A project named on the command line: a path to a project folder when one is there, else the
// name of a project in the projects folder. Empty when it is neither.
std::filesystem::path find_project(const std::string& given, const std::filesystem::path& projects);

} // namespace corvane::cli
