#pragma once

#include "core/common/file_io.h"
#include "core/common/file_stamp.h"
#include "core/files/par_gen_file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

class TextTable;

// The items of an index element's list, in list order (list_size of them); none for other
// elements. Some lists are texts of the table, in the installer's language.
std::vector<std::string> par_list_items(const ParElement& element, const TextTable& texts);
// True when the list's items are texts of the table, to be renewed with the language.
bool par_list_from_texts(const ParElement& element);

// What a successful load found. A file that exists but cannot be read or parsed is a failure.
enum class ParLoad {
    missing, // no file: every default
    read,    // read; missing or bad elements took their defaults
};

// The values of ParGen.xml, each held in its written form: flags "1"/"0", indexes in decimal
// ("-1" for no selection), everything else as typed.
class ParGenModel {
public:
    // Every default, as for a project without the file.
    ParGenModel();

    // Reads the file. No file is not a failure; a file that exists but cannot be read or
    // parsed is, and leaves every default, as no file does. Records what the file held.
    Result<ParLoad> load(const std::filesystem::path& path);
    // What the file held at the last load of it, for the question before OK overwrites it.
    const FileStamp& on_disk() const { return on_disk_; }
    // Reads from text held in memory; name stands for the file in messages.
    Result<> load_text(std::string text, std::string_view name);
    // Takes the values of a reading of the file.
    void load(const par_gen_file::Reading& reading) { values_ = reading.values; }

    // The file's text: Par_Gen with its 86 children in order, then the version comment.
    std::string to_xml() const;
    // Writes the file through the atomic writer, changed or not.
    WriteResult save(const std::filesystem::path& path) const;

    const std::string& value(std::string_view name) const {
        return values_[par_element_index(name)];
    }
    void set_value(std::string_view name, std::string value);
    bool flag(std::string_view name) const { return value(name) == "1"; }
    void set_flag(std::string_view name, bool on) { set_value(name, on ? "1" : "0"); }
    // The selected index, -1 for none.
    int index(std::string_view name) const;
    void set_index(std::string_view name, int index) { set_value(name, std::to_string(index)); }

    const std::vector<std::string>& values() const { return values_; }
    // The same values; where they were read from plays no part.
    bool operator==(const ParGenModel& other) const { return values_ == other.values_; }

private:
    std::vector<std::string> values_;
    FileStamp on_disk_;
};

} // namespace corvane::core
