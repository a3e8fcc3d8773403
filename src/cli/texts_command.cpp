#include "cli/commands.h"

#include "core/common/path_util.h"
#include "core/text/language_file.h"
#include "core/text/language_writer.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

// The folder of this executable, where the configurator keeps its LANGUAGE folder too.
fs::path executable_dir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : self.parent_path();
}

struct TextsOptions {
    std::string language = "English";
    std::string dir;
};

int run_texts(const TextsOptions& options) {
    const fs::path app_dir =
        options.dir.empty() ? executable_dir() : core::path_from_utf8(options.dir);
    core::TextTable table;
    std::string language = options.language;
    core::Init_Language(table, app_dir / "LANGUAGE", language);
    if (language != options.language)
        std::cerr << "note: no language file for " << options.language << ", English is printed\n";
    std::vector<int> skipped;
    std::cout << core::format_language_file(table, language, skipped);
    for (const int number : skipped)
        std::cerr << "warning: entry " << number
                  << " holds a line break, a pilcrow or /#/ and is left out\n";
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
        "The configurator's folder, which holds LANGUAGE (default: this program's folder)");
    cmd->callback([options, &result] { result = run_texts(*options); });
}

} // namespace corvane::cli
