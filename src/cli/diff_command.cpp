#include "cli/commands.h"

#include "cli/inspect_render.h"
#include "core/check/image_diff.h"
#include "core/common/path_util.h"
#include "core/update/flash_history.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

// diff answers like diff(1): 0 the same, 1 different, 2 trouble.
constexpr int exit_trouble = 2;

// CLI11 fills this while parsing. How many folders are right depends on last, so run_diff checks
// the count, not the parser.
struct DiffArgs {
    std::vector<std::string> folders;
    bool last = false;
    bool json = false;
    bool show_secrets = false;
};

// An absent side prints as (none) without quotes, so it stays distinct from a text with those
// characters, which scalar_text puts in quotes.
std::string shown(const std::optional<core::InspectNode>& value) {
    return value ? scalar_text(*value) : "(none)";
}

// An absent side becomes JSON null, as does a node of kind null; the text form tells them apart as
// "(none)" and "null".
nlohmann::ordered_json json_value(const std::optional<core::InspectNode>& value) {
    return value ? to_json(*value) : nlohmann::ordered_json(nullptr);
}

int run_diff(const DiffArgs& args) {
    fs::path before_dir, after_dir;
    if (args.last) {
        if (args.folders.size() != 1) {
            std::cerr << "error: --last takes one project folder\n";
            return exit_usage;
        }
        after_dir = core::path_from_utf8(args.folders[0]);
        const auto last = core::last_flash(after_dir);
        if (!last) {
            std::cerr << "error: " << args.folders[0]
                      << " has no flash history yet; the update step keeps one copy per "
                         "hand-over to the updater\n";
            return exit_trouble;
        }
        // A copy that lost a bank file would read as an empty project: say it is damaged.
        const auto banks = core::flash_copy_banks(*last);
        if (!banks) {
            std::cerr << "error: " << banks.reason() << '\n';
            return exit_trouble;
        }
        // This is the copy's bin folder, not the copy itself. A copy holds project files too, and
        // the comparison is meant to read the banks that were handed over.
        before_dir = *banks;
    } else {
        if (args.folders.size() != 2) {
            std::cerr << "error: give two folders, or one project folder with --last\n";
            return exit_usage;
        }
        before_dir = core::path_from_utf8(args.folders[0]);
        after_dir = core::path_from_utf8(args.folders[1]);
    }

    const core::Result<core::ImageSet> before = core::load_image_set(before_dir);
    if (!before) {
        std::cerr << "error: " << before.reason() << '\n';
        return exit_trouble;
    }
    const core::Result<core::ImageSet> after = core::load_image_set(after_dir);
    if (!after) {
        std::cerr << "error: " << after.reason() << '\n';
        return exit_trouble;
    }
    const core::Result<core::ImageDiff> diff =
        core::diff_images(before->images, after->images, args.show_secrets);
    if (!diff) {
        std::cerr << "error: " << diff.reason() << '\n';
        return exit_trouble;
    }

    if (args.json) {
        // Created as an array explicitly, so two equal builds print [] and not null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const core::FieldDifference& d : diff->differences) {
            list.push_back({{"path", d.path},
                            {"before", json_value(d.before)},
                            {"after", json_value(d.after)},
                            {"secret", d.secret}});
        }
        const nlohmann::ordered_json out = {{"before", before->description},
                                            {"after", after->description},
                                            {"identical", diff->differences.empty()},
                                            {"differences", list}};
        // dump throws on text that is not UTF-8 by default; the replace handler substitutes such
        // bytes, so the output is completed.
        std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        std::cout << "--- " << before->description << '\n' << "+++ " << after->description << '\n';
        for (const core::FieldDifference& d : diff->differences)
            std::cout << d.path << ": " << shown(d.before) << " \u2192 " << shown(d.after) << '\n';
        if (diff->differences.empty()) std::cout << "identical\n";
    }
    // exit_failed is used here for its value 1, "different" in diff(1), and reports no error.
    // Scripts can tell that from 2, which covers both wrong usage and folders that cannot be
    // loaded or compared.
    return diff->differences.empty() ? exit_ok : exit_failed;
}

} // namespace

void add_diff_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "diff", "Compare two builds field by field: project folders (compiled in memory) or "
                "folders of bank files");
    // Shared with the callback, because the options write into it during parsing, when this
    // function has long returned.
    auto args = std::make_shared<DiffArgs>();
    cmd->add_option("FOLDER", args->folders,
                    "Before and after: a project folder or a folder holding bank1.bin ... "
                    "bank3.bin; with --last, one project folder")
        ->required();
    cmd->add_flag("--last", args->last,
                  "Compare the last build handed to the updater with the project as it stands");
    cmd->add_flag("--json", args->json, "Print the differences as JSON");
    cmd->add_flag("--show-secrets", args->show_secrets,
                  "Show the MQTT password and the TLS client key and its password");
    cmd->callback([args, &result] { result = run_diff(*args); });
}

} // namespace corvane::cli
