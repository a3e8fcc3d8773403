#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    // The same under another folder, such as a memory file system for tests that sync a lot.
    explicit TempDir(const std::filesystem::path& under);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Writes a file into the folder and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path path_;
};

void write_text(const std::filesystem::path& path, std::string_view text);
std::string read_text(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

// The names in a folder (UTF-8, on every system), sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);
// Everything under a folder by its path inside it ("bin/bank1.bin"): a file's bytes, "/" for a
// folder.
std::map<std::string, std::string> tree_of(const std::filesystem::path& folder);

// The names in a projects folder, sorted, without the lock file that every run making projects
// there keeps in it.
std::vector<std::string> names_in_projects(const std::filesystem::path& projects);

// Things that can stand where a reader expects a file, none of which it may read: a named
// pipe (opening it would wait for a writer), a link to an endless device, a folder and a
// regular file one byte over the reader's cap (sparse, so it costs no disk space).
enum class SpecialFile { fifo, endless_device, folder, oversized };
struct SpecialFileCase {
    SpecialFile kind;
    const char* what;
    const char* reason; // a part of the message the reader must give
};
inline constexpr SpecialFileCase special_file_cases[] = {
#ifndef _WIN32 // Windows has neither named pipes in folders nor /dev/zero
    {SpecialFile::fifo, "a named pipe", "not a regular file"},
    {SpecialFile::endless_device, "a link to /dev/zero", "not a regular file"},
#endif
    {SpecialFile::folder, "a folder", "it is a folder"},
    {SpecialFile::oversized, "an oversized file", "bytes, more than the"},
};
// Puts one of them at path (replacing what is there); oversized makes a file of cap + 1 bytes.
void make_special_file(SpecialFile kind, const std::filesystem::path& path, std::uintmax_t cap);

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t offset);

} // namespace corvane::test
