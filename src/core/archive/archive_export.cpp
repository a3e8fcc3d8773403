#include "core/archive/archive_names.h"
#include "core/archive/project_archive.h"
#include "core/archive/sha256.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/product.h"
#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

#include <zip.h>

#include <memory>
#include <system_error>

namespace corvane::core::archive {

namespace fs = std::filesystem;

namespace {

// The values of ParGen.xml that open the converter's connections to someone else's systems.
constexpr std::array<std::string_view, 4> secret_elements = {
    par::MQTT_Password, par::TLS_Client_Auth_Key, par::TLS_Client_Auth_Key_Password, par::WiFi_PWD};

void blank_secrets(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
            if (detail::one_of(secret_elements, a.name())) a.set_value("");
        if (detail::one_of(secret_elements, child.name())) {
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

std::string manifest_text(std::string_view project_name, const ExportOptions& options,
                          std::chrono::system_clock::time_point when,
                          const std::vector<ArchiveFile>& files, bool banks_left_out) {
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
    pugi::xml_node list = root.append_child("Files");
    for (const ArchiveFile& f : files) {
        pugi::xml_node file = list.append_child("File");
        file.append_attribute("name").set_value(f.name.c_str());
        file.append_attribute("size").set_value(std::to_string(f.bytes.size()).c_str());
        file.append_attribute("sha256").set_value(sha256_hex(f.bytes).c_str());
    }
    return xml::document_text(doc);
}

// Adds a file when it is there; a file that is there but cannot be read fails the export.
Result<> add_file(std::vector<ArchiveFile>& files, const fs::path& path, std::string name,
                  bool blank) {
    Result<std::optional<std::string>> bytes = read_file_if_present(path);
    if (!bytes) return bytes.failure();
    if (!*bytes) return {};
    if (blank) {
        Result<std::string> blanked = without_secrets(**bytes);
        if (!blanked) return Failure::because(utf8_from_path(path) + ": " + blanked.reason());
        **bytes = std::move(*blanked);
    }
    files.push_back({std::move(name), std::move(**bytes)});
    return {};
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

WriteResult export_project(const fs::path& project_dir, std::string_view project_name,
                           const fs::path& archive_file, const ExportOptions& options,
                           std::chrono::system_clock::time_point when) {
    const Result<EntryType> folder = look_up(project_dir);
    if (!folder) return folder.failure();
    if (*folder != EntryType::folder)
        return Failure::because(utf8_from_path(project_dir) + " is not a project folder");
    std::vector<ArchiveFile> files;
    for (const std::string_view name : detail::project_files) {
        const bool blank = options.without_secrets && name == par_gen_file::file_name;
        if (Result<> r = add_file(files, project_dir / name, std::string(name), blank); !r)
            return r;
    }
    bool banks_left_out = false;
    if (options.with_history) {
        for (const fs::path& copy : flash_history(project_dir)) {
            const std::string prefix =
                std::string(history_folder_name) + "/" + utf8_from_path(copy.filename()) + "/";
            for (const std::string_view name : detail::project_files) {
                const bool blank = options.without_secrets && name == par_gen_file::file_name;
                if (Result<> r = add_file(files, copy / name, prefix + std::string(name), blank);
                    !r)
                    return r;
            }
            for (const std::string_view name : detail::copy_files)
                if (Result<> r = add_file(files, copy / name, prefix + std::string(name), false);
                    !r)
                    return r;
            for (const std::string_view bank : detail::copy_banks) {
                // Bank 2 carries the settings' secrets in a form that cannot be blanked in
                // place; none of the banks is needed to read the project.
                if (options.without_secrets) {
                    const Result<EntryType> there = look_up(copy / "bin" / bank);
                    if (!there) return there.failure();
                    banks_left_out = banks_left_out || *there != EntryType::absent;
                    continue;
                }
                if (Result<> r = add_file(files, copy / "bin" / bank,
                                          prefix + "bin/" + std::string(bank), false);
                    !r)
                    return r;
            }
        }
    }
    for (const ArchiveFile& f : files)
        if (sha256_hex(f.bytes).empty())
            return Failure::because("SHA-256 is not available on this system");
    std::vector<ArchiveFile> entries;
    entries.push_back(
        {manifest_name, manifest_text(project_name, options, when, files, banks_left_out)});
    const std::time_t mtime = std::chrono::system_clock::to_time_t(when);
    for (ArchiveFile& f : files)
        entries.push_back(std::move(f));
    Result<std::string> bytes = zip_bytes(entries, mtime);
    if (!bytes) return bytes.failure();
    return write_file_atomic(archive_file, *bytes,
                             options.without_secrets ? FileAccess::usual : FileAccess::owner_only);
}

} // namespace corvane::core::archive
