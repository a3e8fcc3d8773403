/*
 * Prints the text table in the form of a language file, for translators to start from. run_texts
 * picks the language folders, lets Init_Language fill the table from them and writes it with
 * format_language_file. The file goes to standard output while notes and warnings go to standard
 * error, so redirecting the output captures just the file.
 */
#include "cli/commands.h"

#include "app/layout.h"
#include "core/common/path_util.h"
#include "core/shell/app_state.h"
#include "core/text/language_file.h"
#include "core/text/language_writer.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct TextsOptions {
    std::string language = "English";
    std::string dir;
};

int run_texts(const TextsOptions& options) {
    // Without --dir the languages are those the configurator itself would list: its own folder
    // when portable, else the user's and the shipped ones.
    std::vector<fs::path> folders;
    if (!options.dir.empty()) {
        // --dir names the folder above LANGUAGE, not LANGUAGE itself.
        folders.push_back(core::path_from_utf8(options.dir) / "LANGUAGE");
    } else {
        core::AppState state;
        const core::AppFolders found = app::folders_for(app::executable_dir(nullptr));
        state.Path_Language = found.data / "LANGUAGE";
        state.Path_Language_Shipped = found.shipped_languages;
        folders = core::language_folders(state);
    }
    core::TextTable table;
    // A separate copy, because Init_Language may change it; comparing it with the requested name
    // afterwards reveals the fallback to English.
    std::string language = options.language;
    core::Init_Language(table, folders, language);
    if (language != options.language)
        std::cerr << "note: no language file for " << options.language << ", English is printed\n";
    // Filled by format_language_file, so the warnings can come only after the table is printed.
    std::vector<int> skipped;
    std::cout << core::format_language_file(table, language, skipped);
    for (const int number : skipped)
        std::cerr << "warning: entry " << number
                  << " holds a line break, a pilcrow or /#/ and is left out\n";
    // Left-out entries do not affect the exit code; a failed output stream does.
    return std::cout.good() ? exit_ok : exit_failed;
}

} // namespace

void add_texts_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "texts", "Print the text table as a language file, a template for translators");
    auto options = std::make_shared<TextsOptions>();
    cmd->add_option("--language", options->language,
                    "Language whose file is applied over the English texts (default English)");
    cmd->add_option(
        "--dir", options->dir,
        "The configurator's folder, which holds LANGUAGE (default: the folders the configurator "
        "uses)");
    cmd->callback([options, &result] { result = run_texts(*options); });
}

} // namespace corvane::cli
