/*
 * Reads bank files, decodes them into trees and prints them as text or JSON. Each file has a
 * FileReport that passes through load, decode and one of the printers; the first step that fails
 * sets its error, and later steps skip it, so one bad file does not stop the others. Decoding
 * takes two passes, since a bank 3 needs the rule count of a decoded bank 1. Errors are listed on
 * standard error after the output, and a single one makes the exit code exit_failed.
 */
#include "cli/commands.h"
#include "core/common/path_util.h"

#include "cli/inspect_render.h"
#include "core/common/file_io.h"
#include "core/image/bank_inspect.h"
#include "core/image/memory_map.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct InspectArgs {
    std::vector<std::string> files;
    int bank = 0; // 0: tell each file's bank by its name
    bool json = false;
    bool show_secrets = false;
};

// One file of the command line, from reading to its decoded tree.
struct FileReport {
    // As typed on the command line, and printed that way; the helpers convert it to a filesystem
    // path when they need one.
    std::string path;
    // Empty when neither --bank nor the file name gives a bank. In that case error is set as well,
    // so decode, which dereferences it, is not reached.
    std::optional<int> bank;
    std::string bytes;
    std::string error; // empty while the file is fine
    // Set by decode. A report can be ok() before that, so value() may be read only once its pass
    // is over.
    std::optional<core::InspectResult> result;

    bool ok() const { return error.empty(); }
};

// A view without a copy: the string must outlive the span and stay unchanged while it is in use.
std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void load(FileReport& report, int forced_bank) {
    report.bank = forced_bank != 0 ? std::optional<int>(forced_bank)
                                   : core::bank_of_file_name(core::utf8_from_path(
                                         core::path_from_utf8(report.path).filename()));
    if (!report.bank) {
        report.error = "the name does not tell the bank; call it bank1.bin, bank2.bin or "
                       "bank3.bin, or give --bank";
        return;
    }
    // No bank file is larger than the MQTT image may grow, so a larger file is not read at all.
    core::Result<std::string> read =
        core::read_file(core::path_from_utf8(report.path), core::memory_map::mqtt_image_max_size);
    if (read)
        report.bytes = std::move(*read);
    else
        report.error = read.reason();
}

void decode(FileReport& report, const core::InspectOptions& options) {
    report.result = core::inspect_bank(*report.bank, as_bytes(report.bytes), options);
    // Copying the reason into error turns ok() false, which keeps the printers and rule_count_for
    // away from value() on a failed result.
    if (!*report.result) report.error = report.result->reason();
}

// Gives both files a comparable folder: "bank1.bin" and "./bank1.bin" lead to the same one. The
// normalising is purely lexical, so links are not resolved, and a path that cannot be made
// absolute is used as given.
fs::path folder_of(const std::string& path) {
    std::error_code ec;
    const fs::path given = core::path_from_utf8(path);
    const fs::path absolute = fs::absolute(given, ec);
    return (ec ? given : absolute).lexically_normal().parent_path();
}

// The rule count a bank 3 is read with: the decoded bank 1 from the same folder, else the only
// decoded bank 1 of the command line.
std::optional<std::uint32_t> rule_count_for(const FileReport& bank3,
                                            const std::vector<FileReport>& reports) {
    std::vector<const FileReport*> bank1s;
    for (const FileReport& report : reports) {
        if (report.ok() && report.bank == 1) bank1s.push_back(&report);
    }
    // With a/bank1.bin, b/bank1.bin and b/bank3.bin there are two candidates, so this starts as
    // null and the loop picks b/bank1.bin. With a/bank1.bin as the sole candidate it serves
    // b/bank3.bin too. With several candidates and none in the folder, no count is returned.
    const FileReport* chosen = bank1s.size() == 1 ? bank1s.front() : nullptr;
    for (const FileReport* report : bank1s) {
        if (folder_of(report->path) == folder_of(bank3.path)) chosen = report;
    }
    if (!chosen) return std::nullopt;
    return static_cast<std::uint32_t>(chosen->result->value().at("DALI2_Rule_Count").as_integer());
}

void print_text(const std::vector<FileReport>& reports) {
    bool first = true;
    for (const FileReport& report : reports) {
        if (!report.ok()) continue;
        // The blank line separates printed files, so skipped ones must not count as the first.
        if (!first) std::cout << '\n';
        first = false;
        std::cout << report.path << '\n';
        write_text(std::cout, report.result->value(), 2);
    }
}

void print_json(const std::vector<FileReport>& reports) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const FileReport& report : reports) {
        nlohmann::ordered_json file = {{"file", report.path}};
        if (report.ok()) {
            // Kept in a named variable because items() refers to the object it is called on; a
            // temporary would be gone before the loop runs.
            const nlohmann::ordered_json decoded = to_json(report.result->value());
            for (const auto& member : decoded.items())
                file[member.key()] = member.value();
        } else {
            file["bank"] = report.bank ? nlohmann::ordered_json(*report.bank) : nullptr;
            file["error"] = report.error;
        }
        files.push_back(std::move(file));
    }
    // Texts from a damaged image need not be UTF-8; they must not stop the output.
    std::cout << files.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
}

int run_inspect(const InspectArgs& args) {
    std::vector<FileReport> reports(args.files.size());
    for (std::size_t i = 0; i < args.files.size(); ++i) {
        reports[i].path = args.files[i];
        load(reports[i], args.bank);
    }
    core::InspectOptions options;
    options.show_secrets = args.show_secrets;
    // Bank 1 goes first: a bank 3 takes its rule count from it.
    for (FileReport& report : reports) {
        if (report.ok() && report.bank != 3) decode(report, options);
    }
    // By now each bank 1 is either decoded or marked with an error, whatever the order of the
    // files on the command line.
    for (FileReport& report : reports) {
        if (!report.ok() || report.bank != 3) continue;
        // A copy per file, so the rule count found for one bank 3 does not carry over to the next.
        core::InspectOptions bank3_options = options;
        bank3_options.dali2_rule_count = rule_count_for(report, reports);
        decode(report, bank3_options);
    }

    if (args.json)
        print_json(reports);
    else
        print_text(reports);

    int result = exit_ok;
    for (const FileReport& report : reports) {
        if (report.ok()) continue;
        std::cerr << "error: " << report.path << ": " << report.error << '\n';
        result = exit_failed;
    }
    return result;
}

} // namespace

void add_inspect_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand("inspect", "Decode bank files into readable text or JSON");
    auto args = std::make_shared<InspectArgs>();
    // The range check applies to a value the user gives. Without the option, bank keeps its
    // default 0, which load takes as "go by the name".
    cmd->add_option("--bank", args->bank,
                    "Read every file as this bank (1, 2 or 3) instead of telling it by the name")
        ->check(CLI::Range(1, 3));
    cmd->add_flag("--json", args->json, "Print JSON instead of text");
    cmd->add_flag("--show-secrets", args->show_secrets,
                  "Show the MQTT password and the TLS client key and its password");
    cmd->add_option("FILE", args->files, "Bank files: bank1.bin, bank2.bin, bank3.bin")->required();
    cmd->callback([args, &result] { result = run_inspect(*args); });
}

} // namespace corvane::cli
