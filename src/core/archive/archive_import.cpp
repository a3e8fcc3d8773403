#include "core/archive/project_archive.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/project_name.h"
#include "core/common/staged_folder.h"
#include "core/files/par_gen_file.h"
#include "core/update/flash_history.h"

#include <system_error>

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

WriteResult unpack(StagedFolder& staged, const CheckedArchive& archive) {
    if (WriteResult bin = staged.add_folder("bin"); !bin) return bin;
    for (const ArchiveFile& f : archive.files) {
        const fs::path path = path_in(f.name);
        const bool history = f.name.starts_with(std::string(history_folder_name) + "/");
        // The settings and every history file hold the secrets of the settings.
        const FileAccess access = history || f.name == par_gen_file::file_name
                                      ? FileAccess::owner_only
                                      : FileAccess::usual;
        if (history) {
            if (WriteResult folders = staged.add_folder(path.parent_path(), access); !folders)
                return folders;
        }
        if (WriteResult r = staged.add_file(path, f.bytes, access); !r) return r;
    }
    return {};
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
        if (!other_case && equal_ignoring_case(found, name)) other_case = std::move(found);
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        return Failure::because("cannot read " + utf8_from_path(projects) + ": " + ec.message());
    if (other_case) return other_case;
    const Result<EntryType> there = look_up_entry(projects / path_from_utf8(name));
    if (!there) return there.failure();
    if (*there != EntryType::absent) return std::optional<std::string>(std::string(name));
    return std::optional<std::string>();
}

Result<fs::path> import_project(const fs::path& projects, std::string_view name,
                                const CheckedArchive& archive, bool replace, const LockWait& wait) {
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
    if (*existing && !replace) return Failure(106);
    const fs::path target = projects / path_from_utf8(name);
    std::optional<fs::path> replaced;
    if (*existing) {
        replaced = projects / path_from_utf8(**existing);
        const Result<EntryType> kind = look_up_entry(*replaced);
        if (!kind) return kind.failure();
        if (*kind != EntryType::folder)
            return Failure::because(utf8_from_path(*replaced) +
                                    " is not a project folder: it is not replaced");
    }

    Result<StagedFolder> staged = StagedFolder::create(target);
    if (!staged) return staged.failure();
    if (WriteResult r = unpack(*staged, archive); !r) return r.failure();
    if (WriteResult placed = replaced ? staged->place_replacing(*replaced) : staged->place();
        !placed)
        return placed.failure();
    return target;
}

} // namespace corvane::core::archive
