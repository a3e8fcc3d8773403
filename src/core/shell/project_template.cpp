#include "core/shell/project_template.h"

#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/project_name.h"
#include "core/common/staged_folder.h"
#include "core/common/unicode_normalization.h"
#include "core/files/par_gen_file.h"
#include "core/fleet/sites_csv.h"
#include "core/shell/project.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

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

// What check_project finds in a project made only in memory, read as if it were on disk at
// folder.
std::vector<Finding> check_in_memory(const fs::path& folder,
                                     const std::vector<fleet::FileText>& files,
                                     const TextTable& texts) {
    std::vector<FileContent> held;
    for (const fleet::FileText& file : files)
        held.push_back({path_from_utf8(file.name), file.text});
    const FolderInMemory in_memory(folder, std::move(held));
    return check_project(folder, texts);
}

// The project written into its hidden folder: the files and an empty bin folder.
Result<StagedFolder> stage_project(const fs::path& target,
                                   const std::vector<fleet::FileText>& files) {
    Result<StagedFolder> staged = StagedFolder::create(target);
    if (!staged) return Failure(988, {}, staged.reason());
    if (WriteResult bin = staged->add_folder("bin"); !bin) return Failure(988, {}, bin.reason());
    for (const fleet::FileText& file : files) {
        // ParGen.xml may hold the broker's password, as when the window writes it.
        const FileAccess access =
            file.name == par_gen_file::file_name ? FileAccess::owner_only : FileAccess::usual;
        if (WriteResult written = staged->add_file(path_from_utf8(file.name), file.text, access);
            !written)
            return Failure(988, {}, written.reason());
    }
    return staged;
}

// Whether a project folder holds exactly what files make: those files byte for byte, an empty
// bin folder, and nothing else.
Result<bool> holds_exactly(const fs::path& folder, const std::vector<fleet::FileText>& files) {
    std::error_code ec;
    std::size_t entries = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ++entries;
    if (ec) return Failure::because("cannot read " + utf8_from_path(folder) + ": " + ec.message());
    if (entries != files.size() + 1) return false;
    const Result<EntryType> bin = look_up_entry(folder / "bin");
    if (!bin) return bin.failure();
    if (*bin != EntryType::folder || !fs::is_empty(folder / "bin", ec) || ec) return false;
    for (const fleet::FileText& file : files) {
        const fs::path path = folder / path_from_utf8(file.name);
        const Result<EntryType> there = look_up_entry(path);
        if (!there) return there.failure();
        if (*there != EntryType::file) return false;
        const Result<std::string> bytes = read_file(path);
        if (!bytes) return bytes.failure();
        if (*bytes != file.text) return false;
    }
    return true;
}

// The entries of the projects folder, found again without regard to letter case, read once for
// a whole fleet; an absent folder holds none.
// Names keyed as a person reads them (same_project_name: composed, letter case aside), each with
// the name as it is on disk.
using FolderNames = std::map<std::string, std::string, decltype(&less_ignoring_case)>;

Result<FolderNames> names_in_folder(const fs::path& folder) {
    FolderNames names(&less_ignoring_case);
    const Result<EntryType> there = look_up(folder);
    if (!there) return there.failure();
    if (*there == EntryType::absent) return names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = utf8_from_path(it->path().filename());
        names.emplace(to_nfc(name), name);
    }
    if (ec) return Failure::because("cannot read " + utf8_from_path(folder) + ": " + ec.message());
    return names;
}

} // namespace

Result<fs::path>
create_project_from_template(const fs::path& Path_Projects, std::string_view name,
                             const fs::path& template_dir,
                             const std::vector<std::pair<std::string, std::string>>& values,
                             const TextTable& texts, TemplateCheck* check, const LockWait& wait) {
    TemplateCheck unused;
    TemplateCheck& found = check ? *check : unused;
    found = {};
    Result<fleet::Values> given = fleet::values_from_pairs(values);
    if (!given) {
        found.blamed = placeholder_named_by(given.failure());
        return given.failure();
    }
    const Result<ProjectsLock> lock = ProjectsLock::for_making(Path_Projects, wait);
    if (!lock) return lock.failure();
    if (Result<> allowed = check_new_project_name(Path_Projects, name); !allowed)
        return allowed.failure();
    const Result<std::vector<fleet::FileText>> files = fleet::fill_template(template_dir, *given);
    if (!files) {
        found.blamed = placeholder_named_by(files.failure());
        return files.failure();
    }
    const fs::path target = Path_Projects / path_from_utf8(name);
    found.findings = check_in_memory(target, *files, texts);
    const auto error = std::find_if(found.findings.begin(), found.findings.end(),
                                    [](const Finding& f) { return f.severity == Severity::error; });
    if (error != found.findings.end()) {
        // The template was read once already to be filled in; it is read again only here.
        if (const auto in_template = fleet::find_placeholders(template_dir))
            found.blamed = placeholders_at(*error, *in_template);
        return check_refusal(*error, found.blamed);
    }
    Result<StagedFolder> staged = stage_project(target, *files);
    if (!staged) return staged.failure();
    if (WriteResult placed = staged->place(); !placed) return Failure(988, {}, placed.reason());
    return target;
}

int FleetRow::errors() const {
    return count_severity(findings, Severity::error);
}

int FleetRow::warnings() const {
    return count_severity(findings, Severity::warning);
}

Result<FleetOutcome> make_fleet(const fs::path& Path_Projects, std::string_view sites_csv,
                                const fs::path& template_dir, const TextTable& texts, bool dry_run,
                                const FleetControl& control) {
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

    // A dry run writes nothing, not even the lock file; a real one holds the lock throughout.
    std::optional<ProjectsLock> lock;
    if (!dry_run) {
        Result<ProjectsLock> taken = ProjectsLock::for_making(Path_Projects, control.wait);
        if (!taken) return taken.failure();
        lock.emplace(std::move(*taken));
    }
    // What is in the projects folder is read once: the rows are checked against it, and the
    // run's own hidden folders never come into it.
    const Result<FolderNames> existing = names_in_folder(Path_Projects);
    if (!existing) return Failure(988, {}, existing.reason());
    const auto interrupted = [&] { return control.interrupted && control.interrupted(); };

    FleetOutcome outcome;
    FolderNames seen(&less_ignoring_case); // the rows so far, keyed so, with their lines
    std::vector<StagedFolder> staged;
    bool all_pass = true;
    const auto refuse = [&](FleetRow& row, const Failure& failure) {
        row.refusal = message_text(texts, failure);
        all_pass = false;
    };
    // One row: refused, there already as it makes it, or checked (and written while every row
    // so far passed).
    const auto make_row = [&](FleetRow& row, const fleet::CsvRow& csv_row) {
        const std::string key = to_nfc(row.name);
        if (const auto earlier = seen.find(key); earlier != seen.end())
            return refuse(row, Failure(995, {earlier->second}));
        seen.emplace(key, std::to_string(row.line));
        if (Result<> rule = check_project_name(row.name); !rule) return refuse(row, rule.failure());
        fleet::Values values;
        for (std::size_t c = 1; c < header.size(); ++c)
            values.emplace(header[c], csv_row.fields[c]);
        const Result<std::vector<fleet::FileText>> files =
            fleet::fill_template(template_dir, values);
        if (!files) return refuse(row, files.failure());
        const fs::path target = Path_Projects / path_from_utf8(row.name);
        if (const auto there = existing->find(key); there != existing->end()) {
            // Made by a run that was stopped, when it is exactly what this row makes.
            const Result<bool> same =
                there->second == row.name ? holds_exactly(target, *files) : Result<bool>(false);
            if (!same) return refuse(row, Failure(988, {}, same.reason()));
            if (!*same) return refuse(row, Failure(106));
            row.in_place = true;
        }
        row.findings = check_in_memory(target, *files, texts);
        if (row.in_place || row.errors() > 0 || !all_pass || dry_run) return;
        Result<StagedFolder> project = stage_project(target, *files);
        if (!project) return refuse(row, project.failure());
        staged.push_back(std::move(*project));
    };
    for (const fleet::CsvRow& csv_row : table->rows) {
        if (interrupted()) {
            outcome.interrupted = true;
            return outcome;
        }
        FleetRow& row = outcome.rows.emplace_back();
        row.line = csv_row.line;
        row.name = csv_row.fields.front();
        make_row(row, csv_row);
        if (row.errors() > 0) all_pass = false;
        // Once a row fails nothing will be placed: what was written goes at once.
        if (!all_pass) staged.clear();
    }
    if (!all_pass || dry_run) return outcome;
    if (interrupted()) {
        outcome.interrupted = true;
        return outcome;
    }

    for (StagedFolder& project : staged) {
        if (WriteResult placed = project.place(); !placed) {
            // Those already in place are taken back, so the fleet is all or nothing.
            for (StagedFolder& done : staged)
                done.take_back();
            return Failure(988, {}, placed.reason());
        }
    }
    outcome.made = true;
    return outcome;
}

} // namespace corvane::core
