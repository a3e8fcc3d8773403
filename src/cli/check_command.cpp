#include "cli/commands.h"

#include "core/check/project_check.h"
#include "core/common/path_util.h"
#include "core/common/text_table.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct CheckArgs {
    std::string project_dir;
    bool json = false;
    bool strict = false;
};

std::string place(const core::Finding& f) {
    std::string text;
    if (f.row > 0) text = "row " + std::to_string(f.row);
    if (!f.field.empty()) text += (text.empty() ? "" : ", ") + f.field;
    return text;
}

void print_text(const std::vector<core::Finding>& findings, int errors, int warnings) {
    const std::string* group = nullptr;
    for (const core::Finding& f : findings) {
        if (!group || *group != f.file) {
            group = &f.file;
            std::cout << (f.file.empty() ? std::string("project") : f.file) << '\n';
        }
        const std::string where = place(f);
        std::cout << "  " << core::severity_name(f.severity) << ": "
                  << (where.empty() ? "" : where + ": ") << f.message << " [" << f.code << "]\n";
    }
    if (findings.empty()) {
        std::cout << "No errors, no warnings.\n";
    } else {
        std::cout << errors << (errors == 1 ? " error, " : " errors, ") << warnings
                  << (warnings == 1 ? " warning\n" : " warnings\n");
    }
}

void print_json(const std::string& project, const std::vector<core::Finding>& findings, int errors,
                int warnings) {
    using Json = nlohmann::ordered_json;
    const auto text_or_null = [](const std::string& text) {
        return text.empty() ? Json(nullptr) : Json(text);
    };
    Json list = Json::array();
    for (const core::Finding& f : findings) {
        list.push_back({
            {"severity", core::severity_name(f.severity)},
            {"file", text_or_null(f.file)},
            {"row", f.row > 0 ? Json(f.row) : Json(nullptr)},
            {"field", text_or_null(f.field)},
            {"code", f.code},
            {"message", f.message},
        });
    }
    const Json out = {
        {"project", project}, {"errors", errors}, {"warnings", warnings}, {"findings", list}};
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

int run_check(const CheckArgs& args) {
    const fs::path dir = core::path_from_utf8(args.project_dir);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::cerr << "error: " << args.project_dir << " is not a project folder\n";
        return exit_failed;
    }
    core::TextTable texts;
    texts.Build_Text_Table();
    const std::vector<core::Finding> findings = core::check_project(dir, texts);
    int errors = 0, warnings = 0;
    for (const core::Finding& f : findings)
        ++(f.severity == core::Severity::error ? errors : warnings);
    if (args.json)
        print_json(args.project_dir, findings, errors, warnings);
    else
        print_text(findings, errors, warnings);
    return errors > 0 || (args.strict && warnings > 0) ? exit_failed : exit_ok;
}

} // namespace

void add_check_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "check", "Check a project as stored: the windows' checks, the compile, and what the "
                 "converter would do other than meant");
    auto args = std::make_shared<CheckArgs>();
    cmd->add_option("PROJECT_DIR", args->project_dir, "The project folder")->required();
    cmd->add_flag("--json", args->json, "Print the findings as JSON");
    cmd->add_flag("--strict", args->strict, "Count warnings as errors for the exit code");
    cmd->callback([args, &result] { result = run_check(*args); });
}

} // namespace corvane::cli
