#include "core/common/file_stamp.h"

#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/common/result.h"
#include "core/common/text_table.h"

namespace corvane::core {

namespace {
constexpr int text_changed_on_disk = 5040;
} // namespace

FileStamp FileStamp::take(const std::filesystem::path& path) {
    FileStamp stamp;
    Result<std::optional<FileBytes>> read = read_file_bytes_if_present(path);
    if (!read) {
        stamp.state_ = State::unreadable;
    } else if (!*read) {
        stamp.state_ = State::absent;
    } else {
        stamp.state_ = State::read;
        stamp.bytes_.assign((*read)->data.get(), (*read)->size);
    }
    return stamp;
}

bool FileStamp::changed(const std::filesystem::path& path) const {
    if (state_ == State::not_taken) return false;
    const FileStamp now = take(path);
    return now.state_ != state_ || now.bytes_ != bytes_;
}

std::optional<std::string> overwrite_question(const TextTable& texts,
                                              std::initializer_list<StampedFile> files) {
    std::string changed;
    for (const StampedFile& f : files)
        if (f.stamp.changed(f.path))
            changed += (changed.empty() ? "" : ", ") + utf8_from_path(f.path.filename());
    if (changed.empty()) return std::nullopt;
    return fill_marks(texts[text_changed_on_disk], {changed});
}

} // namespace corvane::core
