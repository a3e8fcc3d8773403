#include "core/shell/project_template.h"

#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/common/project_name.h"
#include "core/files/par_gen_file.h"
#include "core/fleet/sites_csv.h"
#include "core/shell/project.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

// A hidden name no other run picks: the project's name, the process's time and a count.
fs::path staging_folder(const fs::path& Path_Projects, std::string_view name) {
    static std::atomic<unsigned> count{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return Path_Projects /
           path_from_utf8("." + std::string(name) + ".making-" + std::to_string(stamp) + "-" +
                          std::to_string(count.fetch_add(1)));
}

int count_severity(const std::vector<Finding>& findings, Severity severity) {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [&](const Finding& f) {
        return f.severity == severity;
    }));
}

constexpr int text_value_fails = 990;
constexpr int text_values_fail = 991;
constexpr int text_made_project_fails = 996;

// The refusals of the filling that are about one placeholder name it first.
std::vector<std::string> placeholder_named_by(const Failure& failure) {
    constexpr int without_value = 983, given_twice = 985, not_for_xml = 986;
    const bool names_one =
        failure.text == without_value || failure.text == given_twice || failure.text == not_for_xml;
    if (!names_one || failure.args.empty()) return {};
    return {failure.args.front()};
}

// The placeholders of the template whose values landed in the field of a finding, each once:
// the check names the file, row and field, and the template has the placeholders there.
std::vector<std::string> placeholders_at(const Finding& finding,
                                         const std::vector<fleet::Placeholder>& in_template) {
    std::vector<fleet::Placeholder> there;
    for (const fleet::Placeholder& p : in_template) {
        if (!finding.field.empty() && p.file == finding.file && p.row == finding.row &&
            p.field == finding.field)
            there.push_back(p);
    }
    return fleet::placeholder_names(there);
}

// A check error of a made project as a refusal: the placeholders behind it, where it is, and
// the check's own words.
Failure check_refusal(const Finding& error, const std::vector<std::string>& blamed) {
    std::string reason = error.message;
    if (!error.file.empty())
        reason = fleet::place_text({"", error.file, error.row, error.field}) + ": " + reason;
    if (blamed.empty()) return Failure(text_made_project_fails, {}, std::move(reason));
    std::string names;
    for (const std::string& name : blamed)
        names += (names.empty() ? "" : ", ") + name;
    return Failure(blamed.size() == 1 ? text_value_fails : text_values_fail, {names},
                   std::move(reason));
}

} // namespace

StagedProject::StagedProject(fs::path staging, fs::path target)
    : staging_(std::move(staging)), target_(std::move(target)) {}

StagedProject::StagedProject(StagedProject&& other) noexcept
    : staging_(std::move(other.staging_)), target_(std::move(other.target_)) {
    other.staging_.clear();
}

StagedProject::~StagedProject() {
    if (staging_.empty()) return;
    std::error_code ec;
    fs::remove_all(staging_, ec);
}

Result<fs::path> StagedProject::commit() {
    std::error_code ec;
    // A folder of the name that came meanwhile is not replaced.
    if (fs::exists(target_, ec)) return Failure(106);
    fs::rename(staging_, target_, ec);
    if (ec) return Failure(988, {}, ec.message());
    staging_.clear();
    return target_;
}

Result<StagedProject> stage_project_from_template(const fs::path& Path_Projects,
                                                  std::string_view name,
                                                  const fs::path& template_dir,
                                                  const fleet::Values& values) {
    if (Result<> allowed = check_new_project_name(Path_Projects, name); !allowed)
        return allowed.failure();
    Result<std::vector<fleet::FileText>> files = fleet::fill_template(template_dir, values);
    if (!files) return files.failure();

    StagedProject staged(staging_folder(Path_Projects, name), Path_Projects / path_from_utf8(name));
    std::error_code ec;
    if (!fs::create_directory(staged.folder(), ec) || ec)
        return Failure(988, {}, ec ? ec.message() : "the folder is there already");
    fs::create_directories(staged.folder() / "bin", ec);
    std::vector<FileContent> contents;
    for (const fleet::FileText& file : *files) {
        // ParGen.xml may hold the broker's password, as when the window writes it.
        const FileAccess access =
            file.name == par_gen_file::file_name ? FileAccess::owner_only : FileAccess::usual;
        contents.push_back({staged.folder() / file.name, file.text, access});
    }
    if (WriteResult written = write_files_atomic(contents); !written)
        return Failure(988, {}, written.reason());
    return staged;
}

int CheckedProject::errors() const {
    return count_severity(findings, Severity::error);
}

Result<CheckedProject> stage_and_check_project(const fs::path& Path_Projects, std::string_view name,
                                               const fs::path& template_dir,
                                               const fleet::Values& values,
                                               const TextTable& texts) {
    Result<StagedProject> staged =
        stage_project_from_template(Path_Projects, name, template_dir, values);
    if (!staged) return staged.failure();
    std::vector<Finding> findings = check_project(staged->folder(), texts);
    return CheckedProject{std::move(*staged), std::move(findings)};
}

Result<fs::path>
create_project_from_template(const fs::path& Path_Projects, std::string_view name,
                             const fs::path& template_dir,
                             const std::vector<std::pair<std::string, std::string>>& values,
                             const TextTable& texts, TemplateCheck* check) {
    TemplateCheck unused;
    TemplateCheck& found = check ? *check : unused;
    found = {};
    Result<fleet::Values> given = fleet::values_from_pairs(values);
    if (!given) {
        found.blamed = placeholder_named_by(given.failure());
        return given.failure();
    }
    Result<CheckedProject> checked =
        stage_and_check_project(Path_Projects, name, template_dir, *given, texts);
    if (!checked) {
        found.blamed = placeholder_named_by(checked.failure());
        return checked.failure();
    }
    found.findings = checked->findings;
    const auto error = std::find_if(found.findings.begin(), found.findings.end(),
                                    [](const Finding& f) { return f.severity == Severity::error; });
    if (error != found.findings.end()) {
        // The template was read once already to be filled in; it is read again only here.
        if (const auto in_template = fleet::find_placeholders(template_dir))
            found.blamed = placeholders_at(*error, *in_template);
        return check_refusal(*error, found.blamed);
    }
    return checked->project.commit();
}

int FleetRow::errors() const {
    return count_severity(findings, Severity::error);
}

int FleetRow::warnings() const {
    return count_severity(findings, Severity::warning);
}

Result<FleetOutcome> make_fleet(const fs::path& Path_Projects, std::string_view sites_csv,
                                const fs::path& template_dir, const TextTable& texts,
                                bool dry_run) {
    Result<fleet::CsvTable> table = fleet::read_csv(sites_csv);
    if (!table) return table.failure();
    const Result<std::vector<fleet::Placeholder>> found = fleet::find_placeholders(template_dir);
    if (!found) return Failure(987, {}, found.reason());
    const std::vector<std::string> names = fleet::placeholder_names(*found);

    // The columns after the first are the placeholders, each once, all of them.
    const std::vector<std::string>& header = table->header;
    for (std::size_t c = 1; c < header.size(); ++c) {
        if (std::find(header.begin() + 1, header.begin() + static_cast<std::ptrdiff_t>(c),
                      header[c]) != header.begin() + static_cast<std::ptrdiff_t>(c))
            return Failure(985, {header[c]});
        if (std::find(names.begin(), names.end(), header[c]) == names.end())
            return Failure(984, {header[c]});
    }
    for (const std::string& name : names) {
        if (std::find(header.begin() + 1, header.end(), name) == header.end())
            return Failure(983, {name});
    }

    FleetOutcome outcome;
    std::vector<StagedProject> staged;
    bool all_pass = true;
    for (const fleet::CsvRow& csv_row : table->rows) {
        FleetRow& row = outcome.rows.emplace_back();
        row.line = csv_row.line;
        row.name = csv_row.fields.front();
        const auto earlier =
            std::find_if(outcome.rows.begin(), outcome.rows.end() - 1, [&](const FleetRow& other) {
                return same_project_name(other.name, row.name);
            });
        if (earlier != outcome.rows.end() - 1) {
            row.refusal = message_text(texts, Failure(995, {std::to_string(earlier->line)}));
            all_pass = false;
            continue;
        }
        fleet::Values values;
        for (std::size_t c = 1; c < header.size(); ++c)
            values.emplace(header[c], csv_row.fields[c]);
        Result<CheckedProject> project =
            stage_and_check_project(Path_Projects, row.name, template_dir, values, texts);
        if (!project) {
            row.refusal = message_text(texts, project.failure());
            all_pass = false;
            continue;
        }
        row.findings = std::move(project->findings);
        if (row.errors() > 0) all_pass = false;
        staged.push_back(std::move(project->project));
    }
    if (!all_pass || dry_run) return outcome;

    for (StagedProject& project : staged) {
        if (Result<fs::path> placed = project.commit(); !placed) {
            // Those already in place are taken back, so the fleet is all or nothing.
            for (StagedProject& done : staged) {
                if (&done == &project) break;
                std::error_code ec;
                fs::remove_all(done.target(), ec);
            }
            return placed.failure();
        }
    }
    outcome.made = true;
    return outcome;
}

} // namespace corvane::core
