#pragma once

#include "core/common/file_io.h"
#include "core/common/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// "Is it there?", answered one way everywhere: absent only when nothing is there (no entry of
// that name, or a part of the path that is not a folder); any other failure to look (no right
// to search a folder on the way, a loop of links, a name too long) is a failure that names the
// path, never taken for absent. The readers of files that may be absent
// (read_file_bytes_if_present and xml::Document::load_if_present) open by the same rule.
namespace corvane::core {

// What is at a path.
enum class EntryType { absent, file, folder, link, other };

// Whether an errno value of a look-up or an open means that nothing is there.
bool means_absent(int err);

// What is at path, a link followed to what it names (a link to nothing is absent, as an open
// would find it): absent, file, folder or other.
Result<EntryType> look_up(const std::filesystem::path& path);

// The same for the entry itself, a link not followed: a link is a link.
Result<EntryType> look_up_entry(const std::filesystem::path& path);

// Test seam: while set, the hook is asked before each look-up and each open of a file that may
// be absent; an errno value other than 0 makes it fail so, as the system would (a test run as
// root never meets a folder it may not search). Pass an empty function to remove it.
void set_lookup_fault_hook(std::function<int(const std::filesystem::path&)> hook);

// The errno value the hook gives for path; 0 when there is no hook or it lets the look-up be.
int injected_lookup_error(const std::filesystem::path& path);

// The files of one folder held in memory. While one is alive, every look-up and every read by
// the functions of file_io.h of a path directly inside its folder, on the thread that made it,
// is answered from its files (a name it does not hold is absent), and the disk is not asked.
// A project that exists only in memory (one made from a template, before it is written, or a
// fleet's dry run) is checked so by the same readers that check a project on disk. The bytes
// are the caller's and must outlive it; files name their file within the folder.
class FolderInMemory {
public:
    FolderInMemory(std::filesystem::path folder, std::vector<FileContent> files);
    ~FolderInMemory();
    FolderInMemory(const FolderInMemory&) = delete;
    FolderInMemory& operator=(const FolderInMemory&) = delete;

    // What the folder held in memory on this thread says of path: covered is false when none
    // covers it (the disk decides); otherwise bytes is the file's, or null when absent.
    struct Answer {
        bool covered = false;
        bool folder = false; // the folder itself
        const std::string_view* bytes = nullptr;
    };
    static Answer answer_for(const std::filesystem::path& path);

private:
    std::filesystem::path folder_;
    std::vector<FileContent> files_;
    const FolderInMemory* outer_;
};

} // namespace corvane::core
