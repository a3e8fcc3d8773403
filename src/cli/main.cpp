// corvane-cli: the configurator's compiler and bank-file tools on the command line.

#include "cli/commands.h"
#include "core/shell/product.h"

#include <iostream>

// An exception that escapes ends the program through std::terminate, which prints it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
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
    corvane::cli::add_broker_test_command(app, result);
    try {
        app.parse(argc, argv);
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
