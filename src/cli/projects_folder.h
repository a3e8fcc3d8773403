#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

namespace corvane::cli {

// The folder the configurator keeps its projects in: the one given with --projects, else the
// one the configurator itself would use (beside it when portable, else the user's data folder).
std::filesystem::path projects_folder(const std::string& given);

// A project named on the command line: a path to a project folder when one is there, else the
// name of a project in the projects folder. Empty when it is neither.
std::filesystem::path find_project(const std::string& given, const std::filesystem::path& projects);
// The same, and when it is neither, an error on stderr that says so.
std::filesystem::path find_project_or_say(const std::string& given,
                                          const std::filesystem::path& projects);

// The options that name them, the same on every command that takes them: --projects, and
// --from for the template project of new and fleet.
void add_projects_option(CLI::App& command, std::string& projects);
void add_template_option(CLI::App& command, std::string& from);

} // namespace corvane::cli
