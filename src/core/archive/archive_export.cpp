#include "core/archive/archive_names.h"
#include "core/archive/project_archive.h"
#include "core/archive/sha256.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/product.h"
#include "core/common/text_table.h"
#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

namespace corvane::core::archive {

namespace fs = std::filesystem;

namespace {

void blank_secrets(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
            if (detail::is_secret(a.name())) a.set_value("");
        if (detail::is_secret(child.name())) {
            while (child.first_child())
                child.remove_child(child.first_child());
            continue;
        }
        blank_secrets(child);
    }
}

void add_text(pugi::xml_node parent, const char* name, std::string_view text) {
    parent.append_child(name).text().set(std::string(text).c_str());
}

// A file as the manifest lists it.
struct Listed {
    std::string name;
    std::size_t size = 0;
    std::string sha256;
};

std::string manifest_text(std::string_view project_name, const ExportOptions& options,
                          std::chrono::system_clock::time_point when,
                          const std::vector<Listed>& files, bool banks_left_out,
                          const std::vector<std::string>& notes) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(detail::manifest_root);
    add_text(root, "Software_Version", Software_Version);
    add_text(root, "Created", utc_time_text(when, ':'));
    add_text(root, "Project", project_name);
    add_text(root, "Secrets",
             options.without_secrets ? detail::secrets_left_out : detail::secrets_kept);
    add_text(root, "History", options.with_history ? "1" : "0");
    if (banks_left_out)
        add_text(root, "Left_Out",
                 "the bank files of the flash history copies: they hold the secrets");
    for (const std::string& note : notes)
        add_text(root, "Left_Out", note);
    pugi::xml_node list = root.append_child("Files");
    for (const Listed& f : files) {
        pugi::xml_node file = list.append_child("File");
        file.append_attribute("name").set_value(f.name.c_str());
        file.append_attribute("size").set_value(std::to_string(f.size).c_str());
        file.append_attribute("sha256").set_value(f.sha256.c_str());
    }
    return xml::document_text(doc);
}

// A file name in a history job without the folders of this machine: a bank by its place in
// the copy, anything else (the firmware file) by its name alone. Texts that are no absolute
// path stay as they are.
std::string without_local_folders(std::string_view text) {
    const bool drive = text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/') &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (!drive && !text.starts_with('/') && !text.starts_with('\\')) return std::string(text);
    const std::size_t slash = text.find_last_of("/\\");
    const std::string_view name = text.substr(slash + 1);
    if (detail::one_of(detail::copy_banks, name)) return "bin/" + std::string(name);
    return std::string(name);
}

void drop_local_folders(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            child.set_value(without_local_folders(child.value()).c_str());
        else if (child.type() == pugi::node_element)
            drop_local_folders(child);
    }
}

// A history job's text with the paths of this machine (user and folder names) taken out; the
// job is otherwise as the updater got it. std::nullopt when it does not parse.
std::optional<std::string> job_without_local_paths(const std::string& text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), xml::parse_options)) return std::nullopt;
    drop_local_folders(doc);
    return xml::document_text(doc);
}

// What a file becomes in the archive.
enum class Change { none, blank_secrets, drop_local_paths };

// What one part of the project (its own files, or one history copy) gives the archive.
struct Part {
    std::vector<ArchiveFile> files;
    std::vector<Listed> listed; // the same files, for the manifest
    ExportReport report;
    std::uintmax_t bytes = 0;
    bool banks_left_out = false; // by an export without secrets
};

// Adds a file when it is there. A link in its place is noted and left out, never followed; a
// file that is there but cannot be read fails the export.
Result<> add_file(Part& part, const fs::path& path, std::string name, Change change,
                  std::uintmax_t cap) {
    const Result<EntryType> there = look_up_entry(path);
    if (!there) return there.failure();
    if (*there == EntryType::absent) return {};
    if (*there == EntryType::link) {
        part.report.links.push_back(std::move(name));
        return {};
    }
    Result<std::string> bytes = read_file(path, cap, Links::refuse);
    if (!bytes) return bytes.failure();
    if (change == Change::blank_secrets) {
        Result<std::string> blanked = without_secrets(*bytes);
        if (!blanked) return Failure::because(utf8_from_path(path) + ": " + blanked.reason());
        *bytes = std::move(*blanked);
    } else if (change == Change::drop_local_paths) {
        std::optional<std::string> job = job_without_local_paths(*bytes);
        if (!job) {
            part.report.unreadable_jobs.push_back(std::move(name));
            return {};
        }
        *bytes = std::move(*job);
    }
    std::string sha256 = sha256_hex(*bytes);
    if (sha256.empty()) return Failure::because("SHA-256 is not available on this system");
    part.bytes += bytes->size();
    part.listed.push_back({name, bytes->size(), std::move(sha256)});
    part.files.push_back({std::move(name), std::move(*bytes)});
    return {};
}

// A history copy's files.
Result<Part> copy_part(const fs::path& copy, const ExportOptions& options, const Limits& limits) {
    Part part;
    const std::string prefix =
        std::string(history_folder_name) + "/" + utf8_from_path(copy.filename()) + "/";
    for (const std::string_view name : detail::project_files) {
        const Change change = options.without_secrets && name == par_gen_file::file_name
                                  ? Change::blank_secrets
                                  : Change::none;
        if (Result<> r =
                add_file(part, copy / name, prefix + std::string(name), change, limits.per_file);
            !r)
            return r.failure();
    }
    for (const std::string_view name : detail::copy_files) {
        const Change change = options.without_secrets && name == update_job_file_name
                                  ? Change::drop_local_paths
                                  : Change::none;
        if (Result<> r =
                add_file(part, copy / name, prefix + std::string(name), change, limits.per_file);
            !r)
            return r.failure();
    }
    const Result<EntryType> bin = look_up_entry(copy / "bin");
    if (!bin) return bin.failure();
    if (*bin == EntryType::link) {
        part.report.links.push_back(prefix + "bin");
        return part;
    }
    for (const std::string_view bank : detail::copy_banks) {
        // Bank 2 carries the settings' secrets in a form that cannot be blanked in
        // place; none of the banks is needed to read the project.
        if (options.without_secrets) {
            const Result<EntryType> there = look_up_entry(copy / "bin" / bank);
            if (!there) return there.failure();
            part.banks_left_out = part.banks_left_out || *there != EntryType::absent;
            continue;
        }
        if (Result<> r = add_file(part, copy / "bin" / bank, prefix + "bin/" + std::string(bank),
                                  Change::none, limits.per_file);
            !r)
            return r.failure();
    }
    return part;
}

// Links in the history folder where a copy would be, or the folder itself as a link: the
// history lists neither, and the export says it left them out.
std::vector<std::string> history_links(const fs::path& project_dir) {
    std::vector<std::string> links;
    const fs::path history = project_dir / history_folder_name;
    const Result<EntryType> there = look_up_entry(history);
    if (there && *there == EntryType::link) return {history_folder_name};
    std::error_code ec;
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8_from_path(it->path().filename());
        const Result<EntryType> entry = look_up_entry(it->path());
        if (entry && *entry == EntryType::link && parse_flash_copy_name(name))
            links.push_back(std::string(history_folder_name) + "/" + name);
    }
    std::sort(links.begin(), links.end());
    return links;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// The archive's bytes, made in memory so that the one atomic writer writes them.
Result<std::string> zip_bytes(const std::vector<ArchiveFile>& files, std::time_t mtime) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Failure::because("cannot make the archive: " + reason);
    }
    std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!za) {
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Failure::because("cannot make the archive: " + reason);
    }
    zip_error_fini(&error);
    // The archive keeps a reference of its own; ours outlives its close.
    zip_source_keep(buffer.get());
    for (const ArchiveFile& f : files) {
        zip_source_t* s = zip_source_buffer(za.get(), f.bytes.data(), f.bytes.size(), 0);
        const zip_int64_t index =
            s ? zip_file_add(za.get(), f.name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (s) zip_source_free(s);
            return Failure::because("cannot add " + f.name + ": " + zip_strerror(za.get()));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // A regular file only its owner may read, for whoever unpacks it with another tool.
        zip_file_set_external_attributes(za.get(), i, 0, ZIP_OPSYS_UNIX, 0100600u << 16);
        zip_file_set_mtime(za.get(), i, mtime, 0);
    }
    if (zip_close(za.get()) != 0)
        return Failure::because(std::string("cannot make the archive: ") + zip_strerror(za.get()));
    (void)za.release();

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0)
        return Failure::because(std::string("cannot make the archive: ") +
                                zip_error_strerror(zip_source_error(buffer.get())));
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    if (read < 0 || static_cast<zip_uint64_t>(read) != st.size)
        return Failure::because("cannot make the archive: it could not be read back");
    return bytes;
}

} // namespace

Result<std::string> without_secrets(std::string_view par_gen_text) {
    Result<xml::Document> doc = xml::Document::parse(std::string(par_gen_text), "ParGen.xml");
    if (!doc) return Failure::because(doc.reason() + ": its secrets cannot be taken out");
    // A fresh parse that keeps nothing but elements and text: comments could hold anything.
    pugi::xml_document copy;
    const std::string text(par_gen_text);
    if (!copy.load_buffer(text.data(), text.size(), xml::parse_options))
        return Failure::because("ParGen.xml does not parse: its secrets cannot be taken out");
    blank_secrets(copy);
    return xml::document_text(copy);
}

std::vector<std::string> export_notes(const TextTable& texts, const ExportReport& report,
                                      const Limits& limits) {
    std::vector<std::string> notes;
    for (const std::string& link : report.links)
        notes.push_back(fill_marks(texts[5031], {link}));
    for (const std::string& job : report.unreadable_jobs)
        notes.push_back(fill_marks(texts[5032], {job}));
    if (report.old_copies > 0)
        notes.push_back(fill_marks(texts[5033], {std::to_string(report.old_copies),
                                                 std::to_string(limits.entries),
                                                 std::to_string(limits.total >> 20)}));
    return notes;
}

Result<ExportReport> export_project(const fs::path& project_dir, std::string_view project_name,
                                    const fs::path& archive_file, const ExportOptions& options,
                                    std::chrono::system_clock::time_point when,
                                    const Limits& limits) {
    const Result<EntryType> folder = look_up(project_dir);
    if (!folder) return folder.failure();
    if (*folder != EntryType::folder)
        return Failure::because(utf8_from_path(project_dir) + " is not a project folder");
    Part own;
    for (const std::string_view name : detail::project_files) {
        const Change change = options.without_secrets && name == par_gen_file::file_name
                                  ? Change::blank_secrets
                                  : Change::none;
        if (Result<> r =
                add_file(own, project_dir / name, std::string(name), change, limits.per_file);
            !r)
            return r.failure();
    }
    const auto beyond_limits = [&](std::size_t files, std::uintmax_t bytes) {
        return files + 1 > limits.entries || bytes > limits.total; // + 1: the manifest
    };
    if (beyond_limits(own.files.size(), own.bytes))
        return Failure::because("the project's files make more than an import takes (" +
                                std::to_string(limits.entries) + " entries, " +
                                std::to_string(limits.total) + " bytes)");

    // The copies that fit, newest first; the older ones are left out.
    std::vector<Part> copies;
    std::size_t old_copies = 0;
    std::size_t files = own.files.size();
    std::uintmax_t bytes = own.bytes;
    if (options.with_history) {
        const std::vector<fs::path> history = flash_history(project_dir);
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            Result<Part> copy = copy_part(*it, options, limits);
            if (!copy) return copy.failure();
            if (beyond_limits(files + copy->files.size(), bytes + copy->bytes)) {
                old_copies = static_cast<std::size_t>(history.rend() - it);
                break;
            }
            files += copy->files.size();
            bytes += copy->bytes;
            copies.push_back(std::move(*copy));
        }
        std::reverse(copies.begin(), copies.end());
    }

    // The manifest grows with the files it lists: when it does not fit, the oldest copy goes.
    TextTable builtin;
    builtin.Build_Text_Table();
    const std::vector<std::string> links_in_history =
        options.with_history ? history_links(project_dir) : std::vector<std::string>{};
    std::string manifest;
    ExportReport report;
    while (true) {
        report = own.report;
        report.old_copies = old_copies;
        append(report.links, links_in_history);
        bool banks_left_out = false;
        std::vector<Listed> listed = own.listed;
        for (const Part& part : copies) {
            append(report.links, part.report.links);
            append(report.unreadable_jobs, part.report.unreadable_jobs);
            banks_left_out = banks_left_out || part.banks_left_out;
            listed.insert(listed.end(), part.listed.begin(), part.listed.end());
        }
        manifest = manifest_text(project_name, options, when, listed, banks_left_out,
                                 export_notes(builtin, report, limits));
        if (manifest.size() <= limits.per_file && bytes + manifest.size() <= limits.total) break;
        if (copies.empty())
            return Failure::because("the archive's manifest makes more than an import takes");
        bytes -= copies.front().bytes;
        copies.erase(copies.begin());
        ++old_copies;
    }
    std::vector<ArchiveFile> entries;
    entries.push_back({manifest_name, std::move(manifest)});
    for (ArchiveFile& f : own.files)
        entries.push_back(std::move(f));
    for (Part& part : copies)
        for (ArchiveFile& f : part.files)
            entries.push_back(std::move(f));
    const std::time_t mtime = std::chrono::system_clock::to_time_t(when);
    Result<std::string> archive = zip_bytes(entries, mtime);
    if (!archive) return archive.failure();
    if (archive->size() > limits.file_size())
        return Failure::because("the archive is larger than an import takes");
    if (WriteResult written =
            write_file_atomic(archive_file, *archive,
                              options.without_secrets ? FileAccess::usual : FileAccess::owner_only);
        !written)
        return written.failure();
    return report;
}

} // namespace corvane::core::archive
