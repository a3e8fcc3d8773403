#include "core/dali/dali_access.h"

#include <array>

namespace corvane::core {

Result<> DaliAccess::load(const std::filesystem::path& dali_access_file,
                          const std::filesystem::path& dali2_access_file) {
    const Result<> problems[] = {devices.load(dali_access_file), dali2.load(dali2_access_file)};
    std::string joined;
    for (const Result<>& problem : problems) {
        if (problem) continue;
        joined += (joined.empty() ? "" : "; ") + problem.reason();
    }
    if (joined.empty()) return {};
    return Failure::because(std::move(joined));
}

WriteResult DaliAccess::save(const std::filesystem::path& dali_access_file,
                             const std::filesystem::path& dali2_access_file) const {
    const std::string device_xml = devices.file_xml();
    const std::string dali2_xml = dali2.file_xml();
    const std::array<FileContent, 2> files{
        {{dali_access_file, device_xml}, {dali2_access_file, dali2_xml}}};
    return write_files_atomic(files);
}

} // namespace corvane::core
