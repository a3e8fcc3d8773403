#include "cli/commands.h"
#include "cli/projects_folder.h"

#include "core/archive/project_archive.h"
#include "core/common/path_util.h"
#include "core/common/text_table.h"

#include <chrono>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

const core::TextTable& texts() {
    static const core::TextTable table = [] {
        core::TextTable t;
        t.Build_Text_Table();
        return t;
    }();
    return table;
}

void print_failure(const core::Failure& failure) {
    std::cerr << "error: " << core::message_text(texts(), failure) << '\n';
}

struct ExportArgs {
    std::string project, file, projects;
    bool without_secrets = false;
    bool with_history = false;
};

int run_export(const ExportArgs& a) {
    const fs::path project = find_project_or_say(a.project, projects_folder(a.projects));
    if (project.empty()) return exit_failed;
    // The project's name is its folder's, also for a path given with a trailing separator.
    fs::path folder = fs::absolute(project).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    const std::string name = core::utf8_from_path(folder.filename());
    const core::archive::ExportOptions options{.without_secrets = a.without_secrets,
                                               .with_history = a.with_history};
    const fs::path file = core::path_from_utf8(a.file);
    const core::Result<core::archive::ExportReport> written = core::archive::export_project(
        project, name, file, options, std::chrono::system_clock::now());
    if (!written) {
        print_failure(written.failure());
        return exit_failed;
    }
    std::cout << core::archive::exported_text(texts(), name, file, options) << '\n';
    for (const std::string& note : core::archive::export_notes(texts(), *written))
        std::cerr << "warning: " << note << '\n';
    return exit_ok;
}

struct ImportArgs {
    std::string file, name, projects;
    bool replace = false;
};

int run_import(const ImportArgs& a) {
    const fs::path projects = projects_folder(a.projects);
    const core::Result<core::archive::CheckedArchive> checked =
        core::archive::check_archive_file(core::path_from_utf8(a.file));
    if (!checked) {
        print_failure(checked.failure());
        return exit_failed;
    }
    const std::string name = a.name.empty() ? checked->project_name : a.name;
    const core::Result<core::ProjectsLock> lock = lock_projects_or_say(projects);
    if (!lock) return exit_failed;
    // A replaced project keeps its flash history and, when the archive has none, its secrets.
    const core::Result<core::archive::Imported> imported =
        core::archive::import_project(projects, name, *checked, {.replace = a.replace});
    if (!imported) {
        print_failure(imported.failure());
        if (imported.failure().text == 106)
            std::cerr << "(give another NAME, or --replace to replace it)\n";
        return exit_failed;
    }
    std::cout << core::archive::imported_text(texts(), name, core::path_from_utf8(a.file),
                                              *imported)
              << '\n';
    return exit_ok;
}

} // namespace

void add_archive_commands(CLI::App& app, int& result) {
    CLI::App* ex = app.add_subcommand("export", "Write a project into one file to send (.cvz)");
    auto e = std::make_shared<ExportArgs>();
    ex->add_option("PROJECT", e->project, "A project folder, or a project's name")->required();
    ex->add_option("FILE", e->file, "The archive to write (.cvz)")->required();
    ex->add_flag("--without-secrets", e->without_secrets,
                 "Blank the MQTT password, the TLS key and its password and the Wi-Fi key, "
                 "leave out the flash history's bank files, and let the history's updater jobs "
                 "name their files without this machine's folders; the file is then readable "
                 "as your umask says, else by you alone");
    const core::archive::Limits limits;
    ex->add_flag("--with-history", e->with_history,
                 "Add the copies of the flash history, newest first, as many as an import takes (" +
                     std::to_string(limits.entries) + " entries, " +
                     std::to_string(limits.total >> 20) +
                     " MB); the older ones are left out and counted");
    ex->footer("A link in the project is never followed: it is left out, and each one left out "
               "is named on standard error.");
    add_projects_option(*ex, e->projects);
    ex->callback([e, &result] { result = run_export(*e); });

    CLI::App* im = app.add_subcommand("import", "Take in a project sent as one file (.cvz)");
    auto i = std::make_shared<ImportArgs>();
    im->add_option("FILE", i->file, "The archive to read (.cvz)")->required();
    im->add_option("NAME", i->name, "The project's name (default: the name it was sent with)");
    im->add_flag("--replace", i->replace,
                 "Replace a project of that name, keeping its flash history and, when the "
                 "archive was made without them, its passwords and keys");
    add_projects_option(*im, i->projects);
    im->callback([i, &result] { result = run_import(*i); });
}

} // namespace corvane::cli
