#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::core {

// The program's command-line arguments as UTF-8 text, argv[0] included. On Windows the narrow
// argv holds the arguments in the ANSI code page, which loses every letter outside it (a
// project folder "Küche" under a Greek code page, any CJK name); they are taken from the wide
// command line instead. Elsewhere argv is returned as it is.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Standard output and error carry the program's text unchanged: on Windows they are switched
// to binary mode (no "\r" added before each "\n", so the output is the same bytes on every
// system) and a console shows it as UTF-8. Elsewhere nothing needs doing.
void use_utf8_standard_streams();

// The running program's own file: the system's record of it, or argv0 made absolute where the
// system has none.
std::filesystem::path own_program_file(const char* argv0);

} // namespace corvane::core
