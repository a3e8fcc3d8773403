/*
 * Ties the device grid and the two DALI-2 grids together as one unit for loading, saving and
 * change detection. Construction and each load end by copying the three grids, and
 * changed_since_load compares the live grids with those copies. Saving leaves the copies alone.
 */
#include "core/dali/dali_access.h"

#include <array>

namespace corvane::core {

DaliAccess::DaliAccess() {
    keep_as_loaded();
}

Result<> DaliAccess::load(const std::filesystem::path& dali_access_file,
                          const std::filesystem::path& dali2_access_file) {
    // Both loads run before either result is examined, so a failure in the first file does not
    // stop the second from being read.
    const Result<> problems[] = {devices.load(dali_access_file), dali2.load(dali2_access_file)};
    keep_as_loaded();
    std::string joined;
    for (const Result<>& problem : problems) {
        if (problem) continue;
        joined += (joined.empty() ? "" : "; ") + problem.reason();
    }
    if (joined.empty()) return {};
    return Failure::because(std::move(joined));
}

// Must run after the tables are filled, or the loaded values themselves would count as changes.
void DaliAccess::keep_as_loaded() {
    loaded_devices_ = devices.grid();
    loaded_rules_ = dali2.rules();
    loaded_functions_ = dali2.functions();
}

bool DaliAccess::changed_since_load() const {
    return !devices.grid().same_data(loaded_devices_) || !dali2.rules().same_data(loaded_rules_) ||
           !dali2.functions().same_data(loaded_functions_);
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
