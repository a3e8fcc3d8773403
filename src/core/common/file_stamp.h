#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace corvane::core {

class TextTable;

// What a file held when a window read it, so that its OK can tell whether someone else (another
// program, an import) changed the file since: its bytes (a project's files are small), or that
// nothing was there, or that it could not be read.
class FileStamp {
public:
    // Taken of no file: no change is ever seen.
    FileStamp() = default;

    // What the file holds now. A window takes it before it reads the file, so that a change
    // between the two is seen as a change rather than missed.
    static FileStamp take(const std::filesystem::path& path);

    // True when the file now holds other bytes, has gone or has appeared, or can no longer be
    // read. A file that could not be read then and still cannot is not seen as changed.
    bool changed(const std::filesystem::path& path) const;

private:
    enum class State { not_taken, absent, read, unreadable };
    State state_ = State::not_taken;
    std::string bytes_;
};

// A file a window saves, with what it held when the window read it.
struct StampedFile {
    const std::filesystem::path& path;
    const FileStamp& stamp;
};

// The question before a save overwrites files that changed on disk since the window read them
// (text 5040, naming them), to be asked with No as the default; none when none changed.
std::optional<std::string> overwrite_question(const TextTable& texts,
                                              std::initializer_list<StampedFile> files);

} // namespace corvane::core
