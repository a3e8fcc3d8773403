#include "core/dali/dali_access.h"

#include <array>

namespace corvane::core {

std::optional<std::string> DaliAccess::load(const std::filesystem::path& dali_access_file,
                                            const std::filesystem::path& dali2_access_file) {
    const std::optional<std::string> problems[] = {devices.load(dali_access_file),
                                                   dali2.load(dali2_access_file)};
    std::optional<std::string> joined;
    for (const auto& problem : problems) {
        if (!problem) continue;
        joined = joined ? *joined + "; " + *problem : *problem;
    }
    return joined;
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
