#pragma once

#include "core/common/file_io.h"
#include "core/common/result.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace corvane::core {

// A folder made whole before anyone sees it: built under a hidden name beside its place, every
// file synced as it is written, every folder synced before the rename into place, and removed
// again on any failure or when dropped unplaced. The one way this program makes a folder of
// files that belong together: a project made by new, fleet or import, and a flash history copy.
//
// Its hidden names are "." + the target's name + ".making-" + process id + "-" + a count, and,
// for a folder it replaces while the new one goes into place, "." + that folder's name +
// ".replaced-" + process id + "-" + a count. A crash can leave either behind;
// sweep_staged_folders cleans up after it by those names and touches nothing else.
class StagedFolder {
public:
    // Makes the hidden folder in target's folder, which must exist. owner_only makes it a
    // folder only its owner may enter (0700; Windows: the rights the folder passes on).
    static Result<StagedFolder> create(const std::filesystem::path& target,
                                       FileAccess access = FileAccess::usual);

    StagedFolder(StagedFolder&& other) noexcept;
    StagedFolder& operator=(StagedFolder&&) = delete;
    ~StagedFolder();

    // The hidden folder while it is built; the folder in place once placed.
    const std::filesystem::path& folder() const { return placed_ ? target_ : folder_; }
    const std::filesystem::path& target() const { return target_; }

    // A folder inside it at a relative path, with the folders on the way; one that is there
    // already is kept as it is.
    WriteResult add_folder(const std::filesystem::path& relative,
                           FileAccess access = FileAccess::usual);
    // A new file inside it at a relative path, written and synced; the folders on the way are
    // made as add_folder makes them, with the usual access.
    WriteResult add_file(const std::filesystem::path& relative, std::string_view bytes,
                         FileAccess access = FileAccess::usual);

    // Syncs its folders, renames it to target, never over anything there, and makes the rename
    // durable. On a failure the hidden folder is removed and nothing is at target.
    WriteResult place();
    // The same in the place of the folder `replaced` (target, or a name that differs from it
    // only in letter case): that folder is moved aside under a hidden name until the new one
    // is in place, then removed; on a failure it is put back.
    WriteResult place_replacing(const std::filesystem::path& replaced);

    // Takes a placed folder away again, for a caller that places many or none: renamed to a
    // hidden name first, so nothing half-removed is ever seen under target, then removed.
    void take_back();

private:
    StagedFolder(std::filesystem::path folder, std::filesystem::path target);
    WriteResult sync_all();
    void discard();

    std::filesystem::path folder_;
    std::filesystem::path target_;
    std::vector<std::filesystem::path> made_; // the folders inside it, in the order made
    bool placed_ = false;
};

// Makes a folder one only its owner may enter (0700), for folders whose files hold secrets.
// Windows keeps the rights the folder inherits.
void make_private_folder(const std::filesystem::path& folder);

// Cleans up what interrupted staged folders left in parent, by their names alone: a folder in
// the making whose process no longer runs is removed; a folder moved aside by a replacement
// whose process no longer runs goes back under its own name when no entry of parent has that
// name in any letter case (the replacement never came), and is removed when one has (it came).
// Only folders go or come back (and links made in a folder's place go, never what they name).
void sweep_staged_folders(const std::filesystem::path& parent);

// Whether a name is one of the hidden names of a StagedFolder, for either use.
bool is_staged_folder_name(std::string_view name);

} // namespace corvane::core
