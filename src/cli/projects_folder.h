#pragma once

#include "core/common/folder_lock.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace corvane::cli {

// The folder the configurator keeps its projects in: the one given with --projects, else the
// one the configurator itself would use (beside it when portable, else the user's data folder).
std::filesystem::path projects_folder(const std::string& given);

// A project named on the command line: a path to a project folder when one is there, else the
// name of a project in the projects folder. Empty when it is neither; a failure when a path
// cannot be looked at.
core::Result<std::filesystem::path> find_project(const std::string& given,
                                                 const std::filesystem::path& projects);
// The same, and when it is neither, an error on stderr that says so.
std::filesystem::path find_project_or_say(const std::string& given,
                                          const std::filesystem::path& projects);

// Whether a folder given on the command line is a folder; when it is not, or cannot be looked
// at, an error on stderr says which.
bool project_folder_or_say(const std::filesystem::path& dir);

// The lock of the projects folder for a command that makes projects in it, made when it is
// missing: waited for as long as another run holds it (saying so once on stderr), or until
// interrupted says to give up. A failure is said on stderr.
core::Result<core::ProjectsLock> lock_projects_or_say(const std::filesystem::path& projects,
                                                      std::function<bool()> interrupted = {});

// The options that name them, the same on every command that takes them: --projects, and
// --from for the template project of new and fleet.
void add_projects_option(CLI::App& command, std::string& projects);
void add_template_option(CLI::App& command, std::string& from);

} // namespace corvane::cli
