// Ethernet_Update: stands in for the maker's updater. The configurator writes the job file
// Ethernet_Update.xml beside this program and starts it without arguments; it checks the job
// and the files it names, prints the plan of operations and keeps the same text in
// Ethernet_Update.log beside the job. It sends nothing. Exit code 0: the job is sound;
// 1: refused, with the reason; 2: wrong use.

#include "job_check.h"

#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/common/program_arguments.h"
#include "core/update/update_job.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {} // namespace

int main(int argc, char** argv) {
    corvane::core::use_utf8_standard_streams();
    const std::vector<std::string> args = corvane::core::utf8_arguments(argc, argv);
    if (argc > 2 || (argc == 2 && (args[1] == "-h" || args[1] == "--help"))) {
        std::cerr << "usage: Ethernet_Update [job file]\n"
                     "Checks the update job (by default Ethernet_Update.xml beside this program) "
                     "and prints\n"
                     "its plan of operations. Nothing is sent to any device.\n";
        return 2;
    }
    const fs::path job_file = argc == 2 ? corvane::core::path_from_utf8(args[1])
                                        : corvane::core::own_program_file(argv[0]).parent_path() /
                                              corvane::core::update_job_file_name;
    const corvane::tools::JobCheck job = corvane::tools::check_job(job_file);
    const std::string report = corvane::tools::describe(job);
    (job.ok() ? std::cout : std::cerr) << report;

    const corvane::core::WriteResult logged =
        corvane::core::write_file_atomic(job_file.parent_path() / "Ethernet_Update.log", report);
    if (!logged) std::cerr << "The log could not be written: " << logged.reason() << "\n";
    return job.ok() ? 0 : 1;
}
