#pragma once

#include "core/common/file_io.h"
#include "core/common/file_stamp.h"
#include "core/dali/dali2_tables.h"
#include "core/dali/dali_devices.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::core {

// The data of the DALI access dialog: the device selection and the DALI-2 tables, loaded from
// and saved to their two project files, which always change together.
class DaliAccess {
public:
    DaliDevices devices;
    Dali2Tables dali2;

    DaliAccess();

    // Loads both files (a missing one leaves its tables at their start). Fails with the
    // message to show: the reasons of the files that could not be used, joined, under text
    // 4967; or, when the one file not used is a DALI2_Access.xml under another root, text 4969
    // naming that root.
    Result<> load(const std::filesystem::path& dali_access_file,
                  const std::filesystem::path& dali2_access_file);
    // The question OK asks before it replaces a DALI2_Access.xml whose root has another name
    // and whose rules and functions were therefore not read (text 4970); none otherwise.
    std::optional<std::string> replace_question(const TextTable& texts) const;
    // The question OK asks before it overwrites files that changed on disk since the last load
    // read them; none otherwise.
    std::optional<std::string>
    overwrite_question(const TextTable& texts, const std::filesystem::path& dali_access_file,
                       const std::filesystem::path& dali2_access_file) const;
    // True when a table holds other texts or ticks than the last load gave it. What counts is
    // the data, not the keys pressed: a tick set and cleared again is no change.
    bool changed_since_load() const;

    // The checks of OK ("Controllo_dati": data check); only the DALI-2 tables have checks.
    Result<> Controllo_dati(const TextTable& texts) const { return dali2.Controllo_dati(texts); }

    // Writes both files as one set: either both hold the new content, or both keep their
    // previous bytes. Run the checks first.
    WriteResult save(const std::filesystem::path& dali_access_file,
                     const std::filesystem::path& dali2_access_file) const;

private:
    void keep_as_loaded();

    // The three tables as the last load left them.
    Grid loaded_devices_{1, 1};
    Grid loaded_rules_{1, 1};
    Grid loaded_functions_{1, 1};
    // What the two files held when they were loaded.
    std::array<FileStamp, 2> on_disk_;
};

} // namespace corvane::core
