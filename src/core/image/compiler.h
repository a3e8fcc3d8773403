#pragma once

#include "core/common/file_io.h"
#include "core/image/byte_buffer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::core {

struct NarrowedValue;

// The four project files the compiler reads; each one is optional.
struct ProjectFiles {
    std::filesystem::path ParGen;
    std::filesystem::path MQTT_Set_Topic;
    std::filesystem::path DALI_Access;
    std::filesystem::path DALI2_Access;

    // The files of the project in this folder.
    static ProjectFiles in(const std::filesystem::path& project_dir);
};

// The three images, ready to be written: general parameters, MQTT image, DALI image.
struct BankImages {
    Bytes bank1;
    Bytes bank2;
    Bytes bank3;
};

// The three images, or why not: the reason names the file and, for XML errors, the line and
// column.
using CompileResult = Result<BankImages>;

// What the compile does with a placeholder "${NAME}" of a template project: refuse the project
// (naming file, row and field), or, for `check`, read the value as it stands.
enum class PlaceholderRule { refuse, read_as_typed };

// Builds the three images in memory. Nothing is written; a project file that cannot be read
// or lacks a required value gives an error. When narrowed is given, every number that the
// images hold other than it was typed is added to it, as far as the compile read.
CompileResult compile_project(const ProjectFiles& files,
                              std::vector<NarrowedValue>* narrowed = nullptr,
                              PlaceholderRule rule = PlaceholderRule::refuse);

// The path of bank file 1, 2 or 3 in the project's bin folder.
std::filesystem::path bank_path(const std::filesystem::path& project_dir, int bank);

// Writes the three bank files into the project's bin folder, creating the folder when it is
// missing. The files are replaced together, against an error and against a crash: the folder
// holds the previous three or the new three, never a mix (see write_folder_set).
WriteResult write_bank_files(const std::filesystem::path& project_dir, const BankImages& images);

} // namespace corvane::core
