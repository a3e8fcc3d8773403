#include "core/archive/project_archive.h"
#include "core/common/file_io_internal.h"
#include "core/common/path_util.h"
#include "core/common/project_name.h"
#include "core/files/par_gen_file.h"
#include "core/update/flash_history.h"

#include <cerrno>
#include <system_error>
#include <vector>

namespace corvane::core::archive {

namespace fs = std::filesystem;
namespace internal = file_io_internal;

namespace {

// The marks of an import's folders in the projects folder. Both are hidden, so the project
// list never shows them.
constexpr std::string_view staging_tag = ".import-";
constexpr std::string_view aside_tag = ".replaced-";

fs::path path_in(const fs::path& folder, std::string_view name) {
    fs::path path = folder;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        path /= path_from_utf8(
            name.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return path;
        start = slash + 1;
    }
}

// A rename of the import's, which tests can make fail like a step of an atomic write.
bool rename_step(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    if (internal::injected_fault(WriteStep::rename, to))
        ec = std::error_code(errno ? errno : EIO, std::generic_category());
    else
        fs::rename(from, to, ec);
    if (!ec) return true;
    error =
        "cannot rename " + utf8_from_path(from) + " to " + utf8_from_path(to) + ": " + ec.message();
    return false;
}

WriteResult unpack(const fs::path& staging, const CheckedArchive& archive) {
    std::error_code ec;
    if (!fs::create_directory(staging, ec) || ec)
        return Failure::because("cannot create " + utf8_from_path(staging) + ": " +
                                (ec ? ec.message() : std::string("it exists")));
    fs::create_directory(staging / "bin", ec);
    for (const ArchiveFile& f : archive.files) {
        const fs::path path = path_in(staging, f.name);
        const bool history = f.name.starts_with(std::string(history_folder_name) + "/");
        std::vector<fs::path> folders;
        for (fs::path p = path.parent_path(); p != staging; p = p.parent_path())
            folders.push_back(p);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            if (fs::is_directory(*it, ec)) continue;
            if (!fs::create_directory(*it, ec) || ec)
                return Failure::because("cannot create " + utf8_from_path(*it) + ": " +
                                        ec.message());
            if (history) make_private_folder(*it);
        }
        // The settings and every history file hold the secrets of the settings.
        const FileAccess access = history || f.name == par_gen_file::file_name
                                      ? FileAccess::owner_only
                                      : FileAccess::usual;
        if (WriteResult r = write_file_atomic(path, f.bytes, access); !r) return r;
    }
    return {};
}

} // namespace

std::optional<std::string> existing_project(const fs::path& projects, std::string_view name) {
    // The name as the folder holds it: on Windows "Plant" exists when "PLANT" does, and a
    // replaced project must be put back under its own name.
    std::error_code ec;
    std::optional<std::string> other_case;
    for (fs::directory_iterator it(projects, ec), end; !ec && it != end; it.increment(ec)) {
        std::string found = utf8_from_path(it->path().filename());
        if (found == name) return found;
        if (!other_case && same_project_name(found, name)) other_case = std::move(found);
    }
    if (other_case) return other_case;
    if (fs::exists(fs::symlink_status(projects / path_from_utf8(name), ec)))
        return std::string(name);
    return std::nullopt;
}

Result<fs::path> import_project(const fs::path& projects, std::string_view name,
                                const CheckedArchive& archive, bool replace) {
    if (Result<> rule = check_project_name(name); !rule) return rule.failure();
    std::error_code ec;
    if (!fs::is_directory(projects, ec))
        return Failure::because(utf8_from_path(projects) + " is not a folder");
    const std::optional<std::string> existing = existing_project(projects, name);
    if (existing && !replace) return Failure(106);
    const fs::path target = projects / path_from_utf8(name);
    std::optional<fs::path> replaced;
    if (existing) {
        replaced = projects / path_from_utf8(*existing);
        if (!fs::is_directory(fs::symlink_status(*replaced, ec)))
            return Failure::because(utf8_from_path(*replaced) +
                                    " is not a project folder: it is not replaced");
    }

    // Imports that were interrupted left their folders; a replaced project that was moved
    // aside and never put back is left alone, as the only copy of it.
    internal::remove_leftovers(target, staging_tag, [](const fs::path& leftover) {
        std::error_code ignored;
        fs::remove_all(leftover, ignored);
    });
    const fs::path staging = internal::temporary_name(target, staging_tag);
    const auto fail = [&](Failure failure) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return failure;
    };
    if (WriteResult r = unpack(staging, archive); !r) return fail(r.failure());

    std::string error;
    fs::path aside;
    if (replaced) {
        aside = internal::temporary_name(*replaced, aside_tag);
        if (!rename_step(*replaced, aside, error)) return fail(Failure::because(error));
    }
    if (!rename_step(staging, target, error)) {
        std::string put_back;
        if (replaced && !rename_step(aside, *replaced, put_back))
            error += "; the replaced project stays in " + utf8_from_path(aside) + ": " + put_back;
        return fail(Failure::because(error));
    }
    // Every file was synced before the rename; the rename itself is made durable where the
    // system can, and a folder that cannot be synced does not undo an import that is done.
    std::string not_synced;
    (void)internal::sync_folder(projects, not_synced);
    if (replaced) fs::remove_all(aside, ec);
    return target;
}

} // namespace corvane::core::archive
