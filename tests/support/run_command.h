#pragma once

// Runs a program through the system's command interpreter, the way a user or a script runs it:
// sh on POSIX systems, cmd.exe on Windows.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::test {

// One argument (UTF-8) quoted for that interpreter. Windows: the C runtime's quoting rules,
// so any text reaches the program as it is.
std::string shell_quoted(std::string_view text);
std::string shell_quoted(const std::filesystem::path& path);

// Runs program with arguments (already quoted) and its output and errors sent into the two
// files. Returns the program's exit code, or -1 when it did not end by itself.
int run_command(const std::filesystem::path& program, const std::string& arguments,
                const std::filesystem::path& out, const std::filesystem::path& err);

} // namespace corvane::test
