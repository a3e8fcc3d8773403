#include "core/archive/archive_names.h"
#include "core/archive/project_archive.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/project_name.h"
#include "core/common/staged_folder.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"
#include "core/files/par_gen_file.h"
#include "core/update/flash_history.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane::core::archive {

namespace fs = std::filesystem;

namespace {

fs::path path_in(std::string_view name) {
    fs::path path;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        path /= path_from_utf8(
            name.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return path;
        start = slash + 1;
    }
}

// What goes into the new folder instead of the archive's own: the replaced project's history
// instead of the archive's, and the archive's ParGen.xml with the replaced project's secrets.
struct Carried {
    bool skip_archive_history = false;
    std::optional<std::string> par_gen;
};

bool is_history_entry(std::string_view name) {
    return name.starts_with(std::string(history_folder_name) + "/");
}

WriteResult unpack(StagedFolder& staged, const CheckedArchive& archive, const Carried& carried) {
    if (WriteResult bin = staged.add_folder("bin"); !bin) return bin;
    for (const ArchiveFile& f : archive.files) {
        const bool history = is_history_entry(f.name);
        if (history && carried.skip_archive_history) continue;
        const fs::path path = path_in(f.name);
        // The settings and every history file hold the secrets of the settings.
        const FileAccess access = history || f.name == par_gen_file::file_name
                                      ? FileAccess::owner_only
                                      : FileAccess::usual;
        const std::string_view bytes = f.name == par_gen_file::file_name && carried.par_gen
                                           ? std::string_view(*carried.par_gen)
                                           : std::string_view(f.bytes);
        if (history) {
            if (WriteResult folders = staged.add_folder(path.parent_path(), access); !folders)
                return folders;
        }
        if (WriteResult r = staged.add_file(path, bytes, access); !r) return r;
    }
    return {};
}

// A folder copied whole into the staged folder at relative, links as links, every file synced
// and readable by the owner only: the flash history holds the secrets of the settings.
WriteResult copy_private_folder(StagedFolder& staged, const fs::path& from,
                                const fs::path& relative) {
    if (WriteResult made = staged.add_folder(relative, FileAccess::owner_only); !made) return made;
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path inside = relative / it->path().filename();
        const Result<EntryType> type = look_up_entry(it->path());
        if (!type) return type.failure();
        if (*type == EntryType::folder) {
            if (WriteResult r = copy_private_folder(staged, it->path(), inside); !r) return r;
        } else if (*type == EntryType::file) {
            Result<std::string> bytes = read_file(it->path());
            if (!bytes) return bytes.failure();
            if (WriteResult r = staged.add_file(inside, *bytes, FileAccess::owner_only); !r)
                return r;
        } else if (*type == EntryType::link) {
            std::error_code link_ec;
            fs::copy_symlink(it->path(), staged.folder() / inside, link_ec);
            if (link_ec)
                return Failure::because("cannot copy the link " + utf8_from_path(it->path()) +
                                        ": " + link_ec.message());
        } else {
            return Failure::because(utf8_from_path(it->path()) +
                                    " is neither a file nor a folder: the flash history cannot "
                                    "be kept");
        }
    }
    if (ec)
        return Failure::because("cannot read the folder " + utf8_from_path(from) + ": " +
                                ec.message());
    return {};
}

// The copies of the flash history an archive carries.
std::size_t history_copies_in(const CheckedArchive& archive) {
    std::set<std::string_view> copies;
    const std::size_t prefix = std::string_view(history_folder_name).size() + 1;
    for (const ArchiveFile& f : archive.files) {
        if (!is_history_entry(f.name)) continue;
        const std::string_view rest = std::string_view(f.name).substr(prefix);
        copies.insert(rest.substr(0, rest.find('/')));
    }
    return copies.size();
}

bool holds_file(const CheckedArchive& archive, std::string_view name) {
    return std::any_of(archive.files.begin(), archive.files.end(),
                       [&](const ArchiveFile& f) { return f.name == name; });
}

// The secrets the project's ParGen.xml holds, with their values. A file that cannot be read
// holds none the program could keep: the communication window would show its defaults too.
std::vector<std::pair<std::string_view, std::string>> secret_values(const fs::path& project) {
    std::vector<std::pair<std::string_view, std::string>> out;
    const Result<std::optional<par_gen_file::Reading>> read =
        par_gen_file::load(project / par_gen_file::file_name);
    if (!read || !*read) return out;
    for (const detail::Secret& secret : detail::secrets) {
        std::string value = (*read)->values[par_element_index(secret.element)];
        if (!value.empty()) out.emplace_back(secret.element, std::move(value));
    }
    return out;
}

// The archive's ParGen.xml with the secrets put back in the root's first elements of their
// names, which is where every reader of the file takes them from.
Result<std::string>
with_secrets(const std::string& par_gen_text,
             const std::vector<std::pair<std::string_view, std::string>>& values) {
    pugi::xml_document doc;
    pugi::xml_node root;
    if (doc.load_buffer(par_gen_text.data(), par_gen_text.size(), xml::parse_options))
        for (pugi::xml_node n = doc.first_child(); n && !root; n = n.next_sibling())
            if (n.type() == pugi::node_element) root = n;
    if (!root)
        return Failure::because("the archive's ParGen.xml does not parse, so the replaced "
                                "project's passwords and keys cannot be kept in it");
    for (const auto& [element, value] : values) {
        const std::string name(element);
        pugi::xml_node node = xml::child(root, name.c_str());
        if (!node) node = root.append_child(name.c_str());
        while (node.first_child())
            node.remove_child(node.first_child());
        node.append_child(pugi::node_pcdata).set_value(value.c_str());
    }
    return xml::document_text(doc);
}

// The folder of the project of that name (in the letter case the folder has) that an import
// would replace: a project folder, not a link or a file.
Result<fs::path> folder_to_replace(const fs::path& projects, const std::string& existing) {
    const fs::path folder = projects / path_from_utf8(existing);
    const Result<EntryType> kind = look_up_entry(folder);
    if (!kind) return kind.failure();
    if (*kind != EntryType::folder)
        return Failure::because(utf8_from_path(folder) +
                                " is not a project folder: it is not replaced");
    return folder;
}

// What replacing the project in folder with the archive keeps of it and removes.
Result<Replacement> plan_replacement(const fs::path& folder, const CheckedArchive& archive) {
    Replacement r;
    r.project = utf8_from_path(folder.filename());
    const fs::path history = folder / history_folder_name;
    const Result<EntryType> history_kind = look_up_entry(history);
    if (!history_kind) return history_kind.failure();
    if (*history_kind == EntryType::folder) {
        r.keeps_history = true;
        r.history_copies = flash_history(folder).size();
        r.archive_copies_left_out = history_copies_in(archive);
    }
    if (archive.without_secrets && holds_file(archive, par_gen_file::file_name))
        for (const auto& [element, value] : secret_values(folder))
            r.secrets.push_back(element);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = utf8_from_path(it->path().filename());
        if (detail::one_of(detail::project_files, entry)) continue;
        if (r.keeps_history && entry == history_folder_name) continue;
        std::error_code entry_ec;
        const bool is_folder = it->symlink_status(entry_ec).type() == fs::file_type::directory;
        // An empty bin/ is what every project has before its first compile.
        if (entry == "bin" && is_folder && fs::is_empty(it->path(), entry_ec)) continue;
        r.removed.push_back(is_folder ? entry + "/" : entry);
    }
    if (ec)
        return Failure::because("cannot read the folder " + utf8_from_path(folder) + ": " +
                                ec.message());
    std::sort(r.removed.begin(), r.removed.end());
    return r;
}

} // namespace

Result<std::optional<std::string>> existing_project(const fs::path& projects,
                                                    std::string_view name) {
    // The name as the folder holds it: on Windows "Plant" exists when "PLANT" does, and a
    // replaced project must be put back under its own name.
    std::error_code ec;
    std::optional<std::string> other_case;
    for (fs::directory_iterator it(projects, ec), end; !ec && it != end; it.increment(ec)) {
        std::string found = utf8_from_path(it->path().filename());
        if (found == name) return std::optional<std::string>(std::move(found));
        if (!other_case && same_project_name(found, name)) other_case = std::move(found);
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        return Failure::because("cannot read " + utf8_from_path(projects) + ": " + ec.message());
    if (other_case) return other_case;
    const Result<EntryType> there = look_up_entry(projects / path_from_utf8(name));
    if (!there) return there.failure();
    if (*there != EntryType::absent) return std::optional<std::string>(std::string(name));
    return std::optional<std::string>();
}

Result<std::optional<Replacement>> replacement(const fs::path& projects, std::string_view name,
                                               const CheckedArchive& archive) {
    const Result<std::optional<std::string>> existing = existing_project(projects, name);
    if (!existing) return existing.failure();
    if (!*existing) return std::optional<Replacement>();
    const Result<fs::path> folder = folder_to_replace(projects, **existing);
    if (!folder) return folder.failure();
    Result<Replacement> plan = plan_replacement(*folder, archive);
    if (!plan) return plan.failure();
    return std::optional<Replacement>(std::move(*plan));
}

Result<Imported> import_project(const fs::path& projects, std::string_view name,
                                const CheckedArchive& archive, const ImportOptions& options,
                                const LockWait& wait) {
    if (Result<> rule = check_project_name(name); !rule) return rule.failure();
    const Result<EntryType> folder = look_up(projects);
    if (!folder) return folder.failure();
    if (*folder != EntryType::folder)
        return Failure::because(utf8_from_path(projects) + " is not a folder");
    // Held to the end: no other import, new or fleet comes between the look and the rename.
    const Result<ProjectsLock> lock = ProjectsLock::for_making(projects, wait);
    if (!lock) return lock.failure();
    const Result<std::optional<std::string>> existing = existing_project(projects, name);
    if (!existing) return existing.failure();
    if (*existing && !options.replace) return Failure(106);
    const fs::path target = projects / path_from_utf8(name);
    std::optional<fs::path> replaced;
    std::optional<Replacement> replacement;
    Carried carried;
    if (*existing) {
        Result<fs::path> old = folder_to_replace(projects, **existing);
        if (!old) return old.failure();
        replaced = std::move(*old);
        Result<Replacement> plan = plan_replacement(*replaced, archive);
        if (!plan) return plan.failure();
        replacement = std::move(*plan);
        carried.skip_archive_history = replacement->keeps_history;
        replacement->secrets.clear();
        if (options.keep_secrets && archive.without_secrets) {
            const auto values = secret_values(*replaced);
            const auto par_gen =
                std::find_if(archive.files.begin(), archive.files.end(), [](const ArchiveFile& f) {
                    return f.name == par_gen_file::file_name;
                });
            if (!values.empty() && par_gen != archive.files.end()) {
                Result<std::string> merged = with_secrets(par_gen->bytes, values);
                if (!merged) return merged.failure();
                carried.par_gen = std::move(*merged);
                for (const auto& [element, value] : values)
                    replacement->secrets.push_back(element);
            }
        }
    }

    Result<StagedFolder> staged = StagedFolder::create(target);
    if (!staged) return staged.failure();
    if (WriteResult r = unpack(*staged, archive, carried); !r) return r.failure();
    if (replacement && replacement->keeps_history) {
        if (WriteResult r =
                copy_private_folder(*staged, *replaced / history_folder_name, history_folder_name);
            !r)
            return r.failure();
    }
    if (WriteResult placed = replaced ? staged->place_replacing(*replaced) : staged->place();
        !placed)
        return placed.failure();
    return Imported{target, std::move(replacement)};
}

} // namespace corvane::core::archive
