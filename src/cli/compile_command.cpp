#include "cli/commands.h"
#include "cli/projects_folder.h"
#include "core/common/path_util.h"

#include "core/image/compiler.h"
#include "core/image/gen_param.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

int run_compile(const fs::path& project_dir) {
    if (!project_folder_or_say(project_dir)) return exit_failed;
    const core::CompileResult compiled = core::compile_project(core::ProjectFiles::in(project_dir));
    if (!compiled) {
        std::cerr << "error: " << compiled.reason() << '\n';
        return exit_failed;
    }
    const core::WriteResult written = core::write_bank_files(project_dir, (*compiled));
    if (!written) {
        std::cerr << "error: " << written.reason() << '\n';
        return exit_failed;
    }
    const core::BankImages& images = (*compiled);
    const std::uint32_t checksum = core::TGen_Param::checksum_of(images.bank1.data());
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", checksum);
    std::cout << core::bank_path(project_dir, 1).string() << ": " << images.bank1.size()
              << " bytes, checksum " << hex << " (" << checksum << ")\n"
              << core::bank_path(project_dir, 2).string() << ": " << images.bank2.size()
              << " bytes\n"
              << core::bank_path(project_dir, 3).string() << ": " << images.bank3.size()
              << " bytes\n";
    return exit_ok;
}

} // namespace

void add_compile_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "compile", "Compile a project folder into bin/bank1.bin, bin/bank2.bin and bin/bank3.bin");
    // The option fills this string after the function has returned, so the callback's copy of the
    // pointer has to keep it alive.
    auto project_dir = std::make_shared<std::string>();
    cmd->add_option("PROJECT_DIR", *project_dir, "The project folder")->required();
    cmd->callback(
        [project_dir, &result] { result = run_compile(core::path_from_utf8(*project_dir)); });
}

} // namespace corvane::cli
