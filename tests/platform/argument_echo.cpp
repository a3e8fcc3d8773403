// A child program for the program starter's tests: writes the arguments it received after the
// first, as UTF-8 and each ended by a NUL, into the file the first names, and exits with
// their count.

#include "core/common/path_util.h"
#include "core/common/program_arguments.h"

#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args = corvane::core::utf8_arguments(argc, argv);
    if (args.size() < 2) return 100;
    std::ofstream out(corvane::core::path_from_utf8(args[1]), std::ios::binary | std::ios::trunc);
    for (std::size_t i = 2; i < args.size(); ++i)
        out << args[i] << '\0';
    return out ? static_cast<int>(args.size() - 2) : 101;
}
