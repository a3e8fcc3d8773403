#pragma once

#include "core/image/compiler.h"
#include "core/image/inspect_tree.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// Three bank images to compare, and where they came from.
struct ImageSet {
    std::string description; // "project FOLDER (compiled)" or "bank files in FOLDER"
    BankImages images;
};

// The folder's bank images: a folder that holds bank1.bin is read as a set of bank files;
// any other folder is a project, compiled in memory (nothing is written). The failure says why
// the images could not be had.
Result<ImageSet> load_image_set(const std::filesystem::path& folder);

// One field that differs. A field that only one side has (a publish topic added or removed)
// has no value on the other side.
struct FieldDifference {
    std::string path; // "bank2 publish_topics[3].Output_Template"
    std::optional<InspectNode> before;
    std::optional<InspectNode> after;
    bool secret = false; // the password, the TLS client key or its password
};

struct ImageDiff {
    std::vector<FieldDifference> differences;
};

// The field-level difference of two image sets, through the decoded trees of the three banks,
// in bank and field order. Secret values are compared as stored; unless show_secrets is set,
// they come back masked (a changed secret still shows as a difference). The failure names a
// bank that cannot be decoded.
Result<ImageDiff> diff_images(const BankImages& before, const BankImages& after, bool show_secrets);

} // namespace corvane::core
