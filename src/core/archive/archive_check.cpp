#include "core/archive/archive_names.h"
#include "core/archive/project_archive.h"
#include "core/archive/sha256.h"
#include "core/common/path_util.h"
#include "core/common/xml_reader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

namespace corvane::core::archive {

namespace fs = std::filesystem;

namespace {

Failure refused(std::string_view entry, std::string_view why) {
    return Failure::because("the archive's entry \"" + std::string(entry) +
                            "\" is refused: " + std::string(why));
}

std::vector<std::string_view> parts_of(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        parts.push_back(
            name.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

enum class Place { top, history, foreign };

// Where an entry's name puts it; the reason in why when it is not a name of the project's own.
Place place_of(std::string_view name, std::string& why) {
    why.clear();
    if (name.empty())
        why = "it has no name";
    else if (name.find('\\') != std::string_view::npos)
        why = "a backslash in the name";
    else if (name.front() == '/')
        why = "an absolute path";
    else if (name.find(':') != std::string_view::npos)
        why = "a drive or a colon in the name";
    else if (name.back() == '/')
        why = "a folder";
    if (!why.empty()) return Place::foreign;
    const std::vector<std::string_view> parts = parts_of(name);
    for (const std::string_view part : parts) {
        if (part == "..") {
            why = "a path out of the project";
            return Place::foreign;
        }
        if (part.empty() || part == ".") {
            why = "an empty or \".\" part in the path";
            return Place::foreign;
        }
    }
    if (parts.size() == 1 && (name == manifest_name || detail::one_of(detail::project_files, name)))
        return Place::top;
    if ((parts.size() == 3 || parts.size() == 4) && parts[0] == history_folder_name &&
        parse_flash_copy_name(parts[1])) {
        if (parts.size() == 3 && (detail::one_of(detail::project_files, parts[2]) ||
                                  detail::one_of(detail::copy_files, parts[2])))
            return Place::history;
        if (parts.size() == 4 && parts[2] == "bin" && detail::one_of(detail::copy_banks, parts[3]))
            return Place::history;
    }
    why = "not a file of a project";
    return Place::foreign;
}

// Links and folders by the entry's file type, where the system that made it records one.
std::string type_fault(zip_t* za, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0) return {};
    if (system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t type = (attributes >> 16) & 0170000u;
        if (type == 0120000u) return "a link";
        if (type == 0040000u) return "a folder";
        if (type != 0 && type != 0100000u) return "not a regular file";
    }
    if ((attributes & 0x10u) != 0) return "a folder"; // the DOS folder bit
    return {};
}

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// An entry's bytes, read with the cap whatever its header declares.
Result<std::string> read_entry(zip_t* za, zip_uint64_t index, std::string_view name,
                               zip_uint64_t declared, std::uintmax_t cap) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(za, index, 0));
    if (!file) return refused(name, zip_strerror(za));
    std::string bytes;
    char chunk[1 << 16];
    while (true) {
        const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
        if (n < 0) return refused(name, zip_file_strerror(file.get()));
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > cap)
            return refused(name, "it unpacks to more than " + std::to_string(cap) + " bytes");
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (bytes.size() != declared)
        return refused(name, "it declares " + std::to_string(declared) + " bytes but holds " +
                                 std::to_string(bytes.size()));
    return bytes;
}

struct Listed {
    std::uint64_t size = 0;
    std::string sha256;
};

Result<CheckedArchive> read_manifest(std::string text,
                                     std::map<std::string, Listed, std::less<>>& listed) {
    const auto bad = [](std::string why) {
        return Failure::because("the archive's manifest is damaged: " + std::move(why));
    };
    Result<xml::Document> doc = xml::Document::parse(std::move(text), manifest_name);
    if (!doc) return bad(doc.reason());
    const pugi::xml_node root = doc->root();
    if (std::string_view(root.name()) != detail::manifest_root)
        return bad("it is not a project archive's manifest");
    CheckedArchive archive;
    archive.software_version = xml::child_text(root, "Software_Version").value_or("");
    archive.created = xml::child_text(root, "Created").value_or("");
    archive.project_name = xml::child_text(root, "Project").value_or("");
    const std::string secrets = xml::child_text(root, "Secrets").value_or("");
    if (secrets != detail::secrets_kept && secrets != detail::secrets_left_out)
        return bad("it does not say whether the secrets are kept");
    archive.without_secrets = secrets == detail::secrets_left_out;
    const std::string history = xml::child_text(root, "History").value_or("");
    if (history != "0" && history != "1")
        return bad("it does not say whether the flash history is included");
    archive.with_history = history == "1";
    if (archive.project_name.empty()) return bad("it names no project");
    const pugi::xml_node files = xml::child(root, "Files");
    if (!files) return bad("it lists no files");
    for (pugi::xml_node f = files.child("File"); f; f = f.next_sibling("File")) {
        const std::string_view name = f.attribute("name").value();
        const std::string_view size = f.attribute("size").value();
        Listed entry;
        entry.sha256 = f.attribute("sha256").value();
        const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), entry.size);
        if (name.empty() || ec != std::errc() || end != size.data() + size.size() ||
            entry.sha256.size() != 64)
            return bad("a file's entry is incomplete");
        if (!listed.emplace(std::string(name), std::move(entry)).second)
            return bad("it lists " + std::string(name) + " twice");
    }
    return archive;
}

} // namespace

Result<CheckedArchive> check_archive(std::string_view archive_bytes, const Limits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &error);
    std::unique_ptr<zip_t, ZipCloser> za(
        source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr);
    if (!za) {
        if (source) zip_source_free(source);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Failure::because("the file is not a readable project archive: " + reason);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0 || static_cast<zip_uint64_t>(count) > limits.entries)
        return Failure::because("the archive holds more than " + std::to_string(limits.entries) +
                                " entries");

    // Every name and declared size is checked first, so that nothing is inflated from an archive
    // that would be refused anyway.
    struct Entry {
        zip_uint64_t index;
        std::string name;
        zip_uint64_t size;
        Place place;
    };
    std::vector<Entry> entries;
    std::uintmax_t declared_total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), i, 0, &st) != 0)
            return Failure::because("the archive's entry " + std::to_string(i) +
                                    " cannot be read: " + zip_strerror(za.get()));
        if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
            return Failure::because("the archive's entry " + std::to_string(i) +
                                    " has no name or size");
        entries.push_back({i, st.name, st.size, Place::foreign});
    }
    // The same name twice, also in other letter case: on Windows both would land in one file.
    std::vector<const Entry*> sorted;
    for (const Entry& e : entries)
        sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry* a, const Entry* b) { return less_ignoring_case(a->name, b->name); });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (equal_ignoring_case(sorted[i - 1]->name, sorted[i]->name))
            return refused(sorted[i]->name,
                           "the archive holds it twice (" + sorted[i - 1]->name + ")");

    for (Entry& e : entries) {
        std::string why;
        e.place = place_of(e.name, why);
        if (e.place == Place::foreign) return refused(e.name, why);
        if (std::string fault = type_fault(za.get(), e.index); !fault.empty())
            return refused(e.name, fault);
        if (e.size > limits.per_file)
            return refused(e.name, "it declares " + std::to_string(e.size) +
                                       " bytes, more than the " + std::to_string(limits.per_file) +
                                       " a project file may hold");
        declared_total += e.size;
        if (declared_total > limits.total)
            return Failure::because("the archive unpacks to more than " +
                                    std::to_string(limits.total) + " bytes");
    }

    const auto manifest = std::find_if(entries.begin(), entries.end(),
                                       [](const Entry& e) { return e.name == manifest_name; });
    if (manifest == entries.end())
        return Failure::because("the archive has no manifest: it is not a project archive");

    std::uintmax_t total = 0;
    std::map<std::string, std::string, std::less<>> bytes_of;
    for (const Entry& e : entries) {
        Result<std::string> bytes = read_entry(za.get(), e.index, e.name, e.size,
                                               std::min(limits.per_file, limits.total - total));
        if (!bytes) return bytes.failure();
        total += bytes->size();
        bytes_of.emplace(e.name, std::move(*bytes));
    }

    std::map<std::string, Listed, std::less<>> listed;
    Result<CheckedArchive> archive = read_manifest(std::move(bytes_of[manifest_name]), listed);
    if (!archive) return archive;
    bytes_of.erase(manifest_name);
    for (const Entry& e : entries) {
        if (e.name == manifest_name) continue;
        if (e.place == Place::history && !archive->with_history)
            return refused(e.name, "the manifest says the archive holds no flash history");
        const auto it = listed.find(e.name);
        if (it == listed.end()) return refused(e.name, "the manifest does not list it");
        const std::string& bytes = bytes_of[e.name];
        if (bytes.size() != it->second.size)
            return refused(e.name, "its size is not the one the manifest gives");
        if (sha256_hex(bytes) != it->second.sha256)
            return refused(e.name, "its checksum is not the one the manifest gives");
    }
    for (const auto& [name, entry] : listed)
        if (!bytes_of.contains(name))
            return Failure::because("the manifest lists " + name +
                                    ", which the archive does not hold");
    for (const Entry& e : entries)
        if (e.name != manifest_name)
            archive->files.push_back({e.name, std::move(bytes_of[e.name])});
    return archive;
}

Result<CheckedArchive> check_archive_file(const fs::path& archive_file, const Limits& limits) {
    Result<std::string> bytes = read_file(archive_file, limits.file_size());
    if (!bytes) return bytes.failure();
    return check_archive(*bytes, limits);
}

} // namespace corvane::core::archive
