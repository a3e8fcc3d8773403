#pragma once

#include <CLI/CLI.hpp>

namespace corvane::cli {

// Exit codes of every command.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1; // a compile, write or file error; a failed broker test
inline constexpr int exit_usage = 2;

// Each command adds its subcommand to the application; the callback it installs stores the
// command's exit code in result.
void add_compile_command(CLI::App& app, int& result);
void add_inspect_command(CLI::App& app, int& result);
void add_texts_command(CLI::App& app, int& result);
void add_check_command(CLI::App& app, int& result);
void add_diff_command(CLI::App& app, int& result);
// export and import of a project as one file.
void add_archive_commands(CLI::App& app, int& result);
void add_new_command(CLI::App& app, int& result);
void add_fleet_command(CLI::App& app, int& result);
void add_broker_test_command(CLI::App& app, int& result);
void add_monitor_command(CLI::App& app, int& result);

} // namespace corvane::cli
