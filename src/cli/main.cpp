// corvane-cli: the configurator's compiler and bank-file tools on the command line.

#include "cli/commands.h"
#include "core/common/product.h"
#include "core/common/program_arguments.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

// An exception that escapes ends the program through std::terminate, which prints it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    corvane::core::use_utf8_standard_streams();
    CLI::App app{"Corvane CX30512 configuration tools"};
    app.set_version_flag("--version",
                         "corvane-cli " + std::string(corvane::core::Software_Version));
    app.require_subcommand(1);
    int result = corvane::cli::exit_ok;
    corvane::cli::add_compile_command(app, result);
    corvane::cli::add_inspect_command(app, result);
    corvane::cli::add_texts_command(app, result);
    corvane::cli::add_check_command(app, result);
    corvane::cli::add_diff_command(app, result);
    corvane::cli::add_archive_commands(app, result);
    corvane::cli::add_new_command(app, result);
    corvane::cli::add_fleet_command(app, result);
#ifdef CORVANE_WITH_BROKER
    corvane::cli::add_broker_test_command(app, result);
    corvane::cli::add_monitor_command(app, result);
#endif
    try {
        // CLI11 takes the arguments last first, without the program name.
        std::vector<std::string> args = corvane::core::utf8_arguments(argc, argv);
        app.name(args.front());
        args.erase(args.begin());
        std::reverse(args.begin(), args.end());
        app.parse(args);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return corvane::cli::exit_usage;
    }
    return result;
}
