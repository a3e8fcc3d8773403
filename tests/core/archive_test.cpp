#include "core/archive/project_archive.h"
#include "core/archive/sha256.h"

#include "core/common/file_io.h"
#include "core/common/text_table.h"
#include "core/files/par_gen_file.h"
#include "core/image/compiler.h"
#include "core/update/flash_history.h"
#include "core/update/update_job.h"
#include "test_project.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvane::core::archive {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* secrets[] = {"mqtt-pass-4711", "BEGIN-KEY-abcdef", "key-pass-0815",
                                   "wifi-key-2342"};
const std::string par_gen = std::string("<Par_Gen>\n") +
                            "  <MQTT_Username>installer</MQTT_Username>\n" + "  <MQTT_Password>" +
                            secrets[0] + "</MQTT_Password>\n" + "  <WiFi_PWD>" + secrets[3] +
                            "</WiFi_PWD>\n" + "  <TLS_Client_Auth_Key>" + secrets[1] +
                            "</TLS_Client_Auth_Key>\n" + "  <TLS_Client_Auth_Key_Password>" +
                            secrets[2] + "</TLS_Client_Auth_Key_Password>\n" + "</Par_Gen>\n";

struct Entry {
    std::string name;
    std::string bytes;
    std::optional<zip_uint32_t> unix_mode; // the file type and rights an entry claims
};

// An archive made as any zip tool would make it.
std::string make_zip(const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_keep(buffer);
    for (const Entry& e : entries) {
        zip_source_t* s = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t i = zip_file_add(za, e.name.c_str(), s, 0);
        EXPECT_GE(i, 0) << e.name << ": " << zip_strerror(za);
        if (e.unix_mode)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             *e.unix_mode << 16);
    }
    EXPECT_EQ(zip_close(za), 0);
    zip_stat_t st;
    zip_source_stat(buffer, &st);
    zip_source_open(buffer);
    std::string bytes(st.size, '\0');
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

// Every entry of an archive, inflated.
std::map<std::string, std::string> inflated(const std::string& bytes) {
    zip_error_t error;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::map<std::string, std::string> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        out[st.name] = data;
    }
    zip_discard(za);
    return out;
}

// A manifest that lists the entries as they are, unless a checksum is given for one.
std::string manifest_for(const std::vector<Entry>& entries, const char* history = "0",
                         const std::map<std::string, std::string>& wrong_sha = {}) {
    std::string text = "<Project_Archive><Software_Version>1</Software_Version>"
                       "<Created>2026-01-01T00:00:00Z</Created><Project>Sent</Project>"
                       "<Secrets>kept</Secrets><History>" +
                       std::string(history) + "</History><Files>";
    for (const Entry& e : entries) {
        const auto wrong = wrong_sha.find(e.name);
        text += "<File name=\"" + e.name + "\" size=\"" + std::to_string(e.bytes.size()) +
                "\" sha256=\"" + (wrong != wrong_sha.end() ? wrong->second : sha256_hex(e.bytes)) +
                "\"/>";
    }
    return text + "</Files></Project_Archive>";
}

// The entries plus their manifest.
std::string with_manifest(std::vector<Entry> entries, const char* history = "0") {
    entries.insert(entries.begin(), {manifest_name, manifest_for(entries, history), {}});
    return make_zip(entries);
}

// Changes the uncompressed size a zip records for an entry, in its local header and in the
// central directory alike, as a forged archive would.
std::string with_declared_size(std::string zip, std::string_view name, std::uint32_t size) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    int patched = 0;
    for (const auto& [signature, size_at, length_at, name_at] :
         {std::tuple{std::string_view("PK\x03\x04"), 22, 26, 30},
          std::tuple{std::string_view("PK\x01\x02"), 24, 28, 46}}) {
        for (std::size_t at = zip.find(signature); at != std::string::npos;
             at = zip.find(signature, at + 1)) {
            if (std::string_view(zip).substr(at + name_at, u16(at + length_at)) != name) continue;
            for (int i = 0; i < 4; ++i)
                zip[at + size_at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
            ++patched;
        }
    }
    EXPECT_EQ(patched, 2) << name;
    return zip;
}

// The archive with an entry's name changed to one of the same length in both its headers, for
// what libzip itself would not make (two entries of one name).
std::string with_renamed(std::string zip, std::string_view from, std::string_view to) {
    for (std::size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + 1))
        zip.replace(at, from.size(), to);
    return zip;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(projects);
        test::write_text(project / "ParGen.xml", par_gen);
        test::write_text(project / "MQTT_Set_Topic.xml", "<MQTT_Set_Topic/>\r\n");
        test::write_text(project / "DALI_Access.xml", "<DALI_Access/>");
        test::write_text(project / "DALI2_Access.xml", "<DALI2_Access/>");
    }
    // A copy made as earlier versions or another tool left it: all nine files, small.
    fs::path add_copy_by_hand(int sequence) {
        char name[64];
        std::snprintf(name, sizeof name, "2026-01-01T00-00-00Z_%06d", sequence);
        const fs::path copy = project / "history" / name;
        for (const char* f : {"ParGen.xml", "MQTT_Set_Topic.xml", "DALI_Access.xml",
                              "DALI2_Access.xml", "Ethernet_Update.xml", "updater_result.txt"})
            test::write_text(copy / f, std::string(f) == "ParGen.xml" ? par_gen : "<x/>");
        for (int bank = 1; bank <= 3; ++bank)
            test::write_text(copy / "bin" / ("bank" + std::to_string(bank) + ".bin"), "bank");
        return copy;
    }
    void add_history() {
        for (int bank = 1; bank <= 3; ++bank)
            test::write_text(bank_path(project, bank),
                             "bank " + std::to_string(bank) + " " + secrets[0]);
        test::write_text(dir / "Ethernet_Update.xml", "<Ethernet_Update/>");
        ASSERT_TRUE(record_flash({project, dir / "Ethernet_Update.xml", 0, "ended", when}));
    }
    std::string exported(ExportOptions options) {
        const Result<ExportReport> r = export_project(project, "Plant", file, options, when);
        EXPECT_TRUE(r) << r.reason();
        if (r) {
            EXPECT_EQ(*r, ExportReport{}) << "nothing is left out of a sound project";
        }
        return test::read_text(file);
    }
    // The import as the command and the window run it.
    Result<fs::path> import(const std::string& bytes, std::string name, bool replace = false) {
        Result<Imported> imported = import_with(bytes, name, {.replace = replace});
        if (!imported) return imported.failure();
        return imported->folder;
    }
    Result<Imported> import_with(const std::string& bytes, std::string name,
                                 const ImportOptions& options) {
        test::write_text(file, bytes);
        Result<CheckedArchive> checked = check_archive_file(file);
        if (!checked) return checked.failure();
        return import_project(projects, name.empty() ? checked->project_name : name, *checked,
                              options);
    }
    // Every file under a folder with its bytes, by its path inside it.
    static std::map<std::string, std::string> tree(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                out[fs::relative(e.path(), folder).generic_string()] = test::read_text(e.path());
        return out;
    }
    std::vector<Entry> project_entries() const {
        std::vector<Entry> out;
        for (const char* name :
             {"ParGen.xml", "MQTT_Set_Topic.xml", "DALI_Access.xml", "DALI2_Access.xml"})
            out.push_back({name, test::read_text(project / name), {}});
        return out;
    }

    test::TempDir dir;
    fs::path projects = dir / "PROJECTS";
    fs::path project = dir / "source" / "Plant";
    fs::path file = dir / "Plant.cvz";
    const sys_seconds when = sys_days{2026y / March / 2} + 9h + 5min + 7s;
};

TEST_F(ArchiveTest, RoundTripGivesTheSameFilesWithTheHistory) {
    add_history();
    const std::string bytes = exported({.without_secrets = false, .with_history = true});
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the archive holds the secrets";
#endif
    const std::string manifest = inflated(bytes).at("manifest.xml");
    EXPECT_NE(manifest.find("<Created>2026-03-02T09:05:07Z</Created>"), std::string::npos);
    EXPECT_NE(manifest.find("<Project>Plant</Project>"), std::string::npos);

    const Result<fs::path> imported = import(bytes, "");
    ASSERT_TRUE(imported) << imported.reason();
    EXPECT_EQ(*imported, projects / "Plant");
    std::map<std::string, std::string> expected = tree(project);
    std::map<std::string, std::string> got = tree(*imported);
    // The project's own bank files are made by the compile and not sent; those of the history
    // copy are.
    for (int bank = 1; bank <= 3; ++bank)
        expected.erase("bin/bank" + std::to_string(bank) + ".bin");
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.size(), 4u + 4 + 3 + 2);
    EXPECT_TRUE(fs::is_directory(*imported / "bin"));
    EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"Plant"});
}

TEST_F(ArchiveTest, WithoutSecretsNoSecretIsAnywhereInTheArchive) {
    add_history();
    const std::string bytes = exported({.without_secrets = true, .with_history = true});
    const std::map<std::string, std::string> entries = inflated(bytes);
    for (const char* secret : secrets) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
        for (const auto& [name, data] : entries)
            EXPECT_EQ(data.find(secret), std::string::npos) << secret << " in " << name;
    }
    for (const auto& [name, data] : entries)
        EXPECT_FALSE(name.ends_with(".bin")) << name;
    EXPECT_NE(entries.at("ParGen.xml").find("<MQTT_Username>installer</MQTT_Username>"),
              std::string::npos);
    const std::string& manifest = entries.at("manifest.xml");
    EXPECT_NE(manifest.find("<Secrets>left out</Secrets>"), std::string::npos);
    EXPECT_NE(manifest.find("<Left_Out>"), std::string::npos);
    // It imports like any other archive.
    const Result<fs::path> imported = import(bytes, "Sent");
    ASSERT_TRUE(imported) << imported.reason();
    EXPECT_EQ(test::read_text(*imported / "DALI_Access.xml"), "<DALI_Access/>");
}

// Whatever an export takes in, it takes from the project itself: a link in a file's place, in a
// copy's place, as a copy's bin folder or as the history folder is left out and named, never
// followed, with the secrets or without.
#ifndef _WIN32
TEST_F(ArchiveTest, LinksAreLeftOutAndNamedNeverFollowed) {
    add_history();
    const fs::path copy = flash_history(project).at(0);
    const std::string c = "history/" + copy.filename().string() + "/";
    const fs::path outside = dir / "outside";
    test::write_text(outside / "shadow", "root:private-hash-1234");
    test::write_text(outside / "bank1.bin", "private-bank-5678");
    fs::remove(copy / "ParGen.xml");
    fs::create_symlink(outside / "shadow", copy / "ParGen.xml");
    fs::remove_all(copy / "bin");
    fs::create_directory_symlink(outside, copy / "bin");
    fs::remove(project / "DALI2_Access.xml");
    fs::create_symlink(outside / "shadow", project / "DALI2_Access.xml");
    fs::create_directory_symlink(outside, project / "history" / "2026-03-02T09-05-08Z_000099");

    for (const bool without_secrets : {false, true}) {
        SCOPED_TRACE(without_secrets ? "without secrets" : "with secrets");
        const Result<ExportReport> r =
            export_project(project, "Plant", file,
                           {.without_secrets = without_secrets, .with_history = true}, when);
        ASSERT_TRUE(r) << r.reason();
        const std::vector<std::string> links = {
            "DALI2_Access.xml", "history/2026-03-02T09-05-08Z_000099", c + "ParGen.xml", c + "bin"};
        EXPECT_EQ(r->links, links);
        const std::string bytes = test::read_text(file);
        const std::map<std::string, std::string> entries = inflated(bytes);
        for (const auto& [name, data] : entries) {
            EXPECT_EQ(data.find("private-hash"), std::string::npos) << name;
            EXPECT_EQ(data.find("private-bank"), std::string::npos) << name;
        }
        EXPECT_FALSE(entries.contains("DALI2_Access.xml"));
        EXPECT_FALSE(entries.contains(c + "ParGen.xml"));
        EXPECT_TRUE(entries.contains(c + "MQTT_Set_Topic.xml"));
        // The manifest says what is missing, and the archive imports as it is.
        EXPECT_NE(
            entries.at("manifest.xml").find("<Left_Out>Left out: " + c + "ParGen.xml, a link"),
            std::string::npos);
        const Result<fs::path> imported = import(bytes, without_secrets ? "Open" : "Private");
        ASSERT_TRUE(imported) << imported.reason();
    }
    // The command and the window say it in the installer's words.
    TextTable texts;
    texts.Build_Text_Table();
    const std::vector<std::string> notes = export_notes(
        texts, {.links = {"DALI2_Access.xml"}, .unreadable_jobs = {}, .old_copies = 3});
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Left out: DALI2_Access.xml, a link, which is never followed.",
                         "Left out: the 3 oldest flash history copies, to stay within what an "
                         "import takes (1024 entries, 256 MB in all)."}));
}

// An archive with the secrets is the owner's alone, also where an archive without them, or a
// link to one, was readable by everyone; what the link points to is left as it was.
TEST_F(ArchiveTest, AnArchiveWithTheSecretsIsNeverLeftReadableByOthers) {
    const auto mode_of = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    const mode_t mask = ::umask(022);
    const Result<ExportReport> open =
        export_project(project, "Plant", file, {.without_secrets = true}, when);
    const fs::path other = dir / "other.cvz";
    const fs::path linked = dir / "linked.cvz";
    test::write_text(other, "an earlier export");
    fs::permissions(other, fs::perms(0644), fs::perm_options::replace);
    fs::create_symlink(other, linked);
    const Result<ExportReport> over_file = export_project(project, "Plant", file, {}, when);
    const Result<ExportReport> over_link = export_project(project, "Plant", linked, {}, when);
    ::umask(mask);
    ASSERT_TRUE(open) << open.reason();
    ASSERT_TRUE(over_file) << over_file.reason();
    ASSERT_TRUE(over_link) << over_link.reason();
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(mode_of(linked), 0600u);
    EXPECT_EQ(test::read_text(other), "an earlier export");
    EXPECT_EQ(mode_of(other), 0644u);
    EXPECT_NE(test::read_text(linked).find(manifest_name), std::string::npos);
}
#endif

// What an export writes, an import takes: the newest copies that fit are sent and the number
// of the older ones left out is given. A project that alone is more than an import takes is
// refused and nothing is written.
TEST_F(ArchiveTest, AnExportNeverHoldsMoreThanAnImportTakes) {
    // 120 copies of nine files would make 1,085 entries with the project's four and the manifest.
    for (int sequence = 1; sequence <= 120; ++sequence)
        add_copy_by_hand(sequence);
    const Result<ExportReport> r =
        export_project(project, "Plant", file, {.with_history = true}, when);
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(r->old_copies, 7u);
    const Result<fs::path> imported = import(test::read_text(file), "Sent");
    ASSERT_TRUE(imported) << imported.reason();
    const std::vector<fs::path> copies = flash_history(*imported);
    ASSERT_EQ(copies.size(), 113u);
    EXPECT_EQ(copies.front().filename(), "2026-01-01T00-00-00Z_000008");
    EXPECT_EQ(copies.back().filename(), "2026-01-01T00-00-00Z_000120");
    EXPECT_NE(inflated(test::read_text(file)).at("manifest.xml").find("the 7 oldest"),
              std::string::npos);

    // By size, the manifest counted: with room for two and a half copies, or for three but not
    // for the manifest beside them, the two newest are sent.
    fs::remove_all(project / "history");
    constexpr std::uintmax_t bank_size = 100000;
    for (int sequence = 1; sequence <= 5; ++sequence)
        test::write_text(add_copy_by_hand(sequence) / "bin" / "bank1.bin",
                         std::string(bank_size, 'b'));
    std::uintmax_t project_bytes = 0;
    for (const Entry& e : project_entries())
        project_bytes += e.bytes.size();
    const std::uintmax_t copy_bytes = bank_size + par_gen.size() + 5 * 4 + 2 * 4;
    for (const std::uintmax_t room : {5 * copy_bytes / 2, 3 * copy_bytes + 100}) {
        const Limits small{
            .per_file = max_text_file_size, .total = project_bytes + room, .entries = 1024};
        const Result<ExportReport> by_size =
            export_project(project, "Plant", file, {.with_history = true}, when, small);
        ASSERT_TRUE(by_size) << by_size.reason();
        EXPECT_EQ(by_size->old_copies, 3u) << room;
        const Result<CheckedArchive> checked = check_archive_file(file, small);
        ASSERT_TRUE(checked) << checked.reason();
        EXPECT_EQ(checked->files.size(), 4u + 2 * 9) << room;
    }

    fs::remove(file);
    const Result<ExportReport> refused =
        export_project(project, "Plant", file, {}, when,
                       {.per_file = max_text_file_size, .total = 256u << 20, .entries = 4});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("more than an import takes"), std::string::npos)
        << refused.reason();
    EXPECT_FALSE(fs::exists(file));
}

// Without the secrets, a history job names its files by their place in the copy or by their
// name alone, never by the folders of the machine it was made on; with the secrets it is sent
// as it is. A job that does not parse is left out and named.
TEST_F(ArchiveTest, HistoryJobsWithoutSecretsHoldNoLocalPaths) {
    for (int bank = 1; bank <= 3; ++bank)
        test::write_text(bank_path(project, bank), "bank");
    UpdateJob job;
    job.IP_Address_Dev = "192.168.2.205";
    job.Path_Master = dir / "MASTER";
    job.Path_Project = project;
    const std::string job_text = update_job_xml(job);
    ASSERT_NE(job_text.find(project.string()), std::string::npos);
    test::write_text(dir / "Ethernet_Update.xml", job_text);
    ASSERT_TRUE(record_flash({project, dir / "Ethernet_Update.xml", 0, "ended", when}));
    const std::string c = "history/" + flash_history(project).at(0).filename().string() + "/";

    const std::string sent = inflated(exported({.without_secrets = true, .with_history = true}))
                                 .at(c + "Ethernet_Update.xml");
    EXPECT_EQ(sent.find(dir.path().string()), std::string::npos) << sent;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(sent.c_str())) << sent;
    std::vector<std::string> names;
    for (pugi::xml_node op : doc.child("Ethernet_Update").child("Operations").children("Operation"))
        names.push_back(op.child_value("Ope_FileName"));
    EXPECT_EQ(names, (std::vector<std::string>{"Sim30512.sim", "bin/bank1.bin", "bin/bank2.bin",
                                               "bin/bank3.bin"}));
    EXPECT_STREQ(doc.child("Ethernet_Update").child_value("IP_Address_Dev"), "192.168.2.205");
    EXPECT_STREQ(doc.child("Ethernet_Update")
                     .child("Operations")
                     .first_child()
                     .child_value("Ope_Start_Address"),
                 "0x8000");

    EXPECT_EQ(inflated(exported({.with_history = true})).at(c + "Ethernet_Update.xml"), job_text);

    test::write_text(flash_history(project).at(0) / "Ethernet_Update.xml",
                     "<Ethernet_Update><Ope_FileName>" + project.string() + "</Ethernet_Update>");
    const Result<ExportReport> r = export_project(
        project, "Plant", file, {.without_secrets = true, .with_history = true}, when);
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(r->unreadable_jobs, std::vector<std::string>{c + "Ethernet_Update.xml"});
    EXPECT_EQ(test::read_text(file).find(project.string()), std::string::npos);
}

TEST_F(ArchiveTest, UnreadableSettingsAreNotSentWithoutSecrets) {
    test::write_text(project / "ParGen.xml", "<Par_Gen><MQTT_Password>x</Par_Gen>");
    const Result<ExportReport> r =
        export_project(project, "Plant", file, {.without_secrets = true}, when);
    ASSERT_FALSE(r);
    EXPECT_NE(r.reason().find("its secrets cannot be taken out"), std::string::npos);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ArchiveTest, CraftedArchivesAreRefusedAndWriteNothing) {
    const std::vector<Entry> good = project_entries();
    const auto plus = [&](Entry extra) {
        std::vector<Entry> all = good;
        all.push_back(std::move(extra));
        return with_manifest(all);
    };
    std::vector<Entry> duplicated = good;
    duplicated.push_back({"DALI_Access.xmX", "<DALI_Access/>", {}});
    std::vector<Entry> case_duplicated = good;
    case_duplicated.push_back({"dali_access.xml", "<DALI_Access/>", {}});
    std::vector<Entry> wrong_checksum = good;
    wrong_checksum.insert(
        wrong_checksum.begin(),
        {manifest_name, manifest_for(good, "0", {{"DALI_Access.xml", std::string(64, 'a')}}), {}});
    std::vector<Entry> unlisted = good;
    unlisted.insert(unlisted.begin(), {manifest_name, manifest_for({good[0]}), {}});
    std::vector<Entry> missing = good;
    missing.insert(missing.begin(), {manifest_name, manifest_for(good), {}});
    missing.pop_back();
    const std::string sound = with_manifest(good);
    const std::string copy = "history/2026-03-02T09-05-07Z_000001/";

    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"zip-slip", plus({"../x", "x", {}}), "a path out of the project"},
        {"zip-slip inside a history copy", plus({copy + "../../../x", "x", {}}),
         "a path out of the project"},
        {"absolute path", plus({"/etc/x", "x", {}}), "an absolute path"},
        {"drive", plus({"C:/x", "x", {}}), "a drive"},
        {"backslash", plus({"..\\x", "x", {}}), "a backslash"},
        {"link", plus({copy + "ParGen.xml", "/etc/passwd", 0120777}), "a link"},
        {"folder entry", plus({"history/", "", 040755}), "a folder"},
        {"foreign file", plus({"notes.txt", "hello", {}}), "not a file of a project"},
        {"history the manifest denies", plus({copy + "ParGen.xml", "<Par_Gen/>", {}}),
         "holds no flash history"},
        {"bomb", plus({copy + "bin/bank1.bin", std::string(max_text_file_size + 1, '\0'), {}}),
         "more than the 67108864"},
        {"lying size", with_declared_size(sound, "DALI_Access.xml", 5), "DALI_Access.xml"},
        {"duplicate", with_renamed(with_manifest(duplicated), "DALI_Access.xmX", "DALI_Access.xml"),
         "already exists"},
        {"duplicate in other letter case", with_manifest(case_duplicated), "twice"},
        {"truncated", sound.substr(0, sound.size() / 2), "not a readable project archive"},
        {"not a zip", "<Par_Gen/>", "not a readable project archive"},
        {"wrong checksum", make_zip(wrong_checksum), "its checksum"},
        {"no manifest", make_zip(good), "no manifest"},
        {"malformed manifest", make_zip({{manifest_name, "<Project_Archive>", {}}}),
         "manifest is damaged"},
        {"file the manifest does not list", make_zip(unlisted), "does not list it"},
        {"file the manifest lists but is missing", make_zip(missing), "does not hold"},
    };
    fs::create_directories(projects / "Other");
    const std::vector<std::string> before = test::names_in_projects(projects);
    for (const auto& c : cases) {
        const Result<fs::path> r = import(c.bytes, "");
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.reason().find(c.reason), std::string::npos) << c.what << ": " << r.reason();
        EXPECT_EQ(test::names_in_projects(projects), before) << c.what;
        EXPECT_TRUE(fs::is_empty(projects / "Other")) << c.what;
    }
    // The bomb is refused by what it unpacks to, not only by what it declares.
    std::vector<Entry> bombed = good;
    bombed[2].bytes = std::string(max_text_file_size + 1, '\0');
    const std::string bomb = with_declared_size(with_manifest(bombed), "DALI_Access.xml", 10);
    const Result<CheckedArchive> r = check_archive(bomb);
    ASSERT_FALSE(r);
    EXPECT_NE(r.reason().find("\"DALI_Access.xml\" is refused: it unpacks to more than"),
              std::string::npos)
        << r.reason();
    // The sound archive the cases were made from imports.
    EXPECT_TRUE(import(sound, ""));
}

TEST_F(ArchiveTest, NamesFollowTheProjectRules) {
    const std::string bytes = exported({});
    ASSERT_TRUE(import(bytes, "Plant"));
    ASSERT_TRUE(import(bytes, "Pl\u00E4nt"));
    const struct {
        const char* name;
        int text;
        int rule;
    } cases[] = {
        {"..", 105, 5071},
        {"a/b", 105, 5073},
        {"con", 105, 5075},
        // An import's own hidden folder, which the next import of Plant would sweep away.
        {".Plant.import-999999-0", 105, 5071},
        {"Pl\u200Bant", 105, 5072},
        {"plant", 106, Failure::no_text},
        {"PLANT", 106, Failure::no_text},
        {"Pla\u0308nt", 106, Failure::no_text},
    };
    for (const auto& c : cases) {
        const Result<fs::path> r = import(bytes, c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.failure().text, c.text) << c.name;
        EXPECT_EQ(r.failure().detail, c.rule) << c.name;
    }
    EXPECT_EQ(test::names_in_projects(projects),
              (std::vector<std::string>{"Plant", "Pl\u00E4nt"}));
}

TEST_F(ArchiveTest, ReplacedProjectSurvivesAFailedImport) {
    const std::string bytes = exported({});
    const fs::path existing = projects / "PLANT";
    test::write_text(existing / "ParGen.xml", "<Par_Gen>old</Par_Gen>");
    test::write_text(existing / "notes.txt", "kept by hand");
    const std::map<std::string, std::string> old = tree(existing);

    // A damaged archive, and a sound one whose last rename fails.
    EXPECT_FALSE(import(bytes.substr(0, 100), "Plant", true));
    EXPECT_EQ(tree(existing), old);
    set_write_fault_hook([&](WriteStep step, const fs::path& path) {
        return step == WriteStep::rename && path == projects / "Plant";
    });
    const Result<fs::path> failed = import(bytes, "Plant", true);
    set_write_fault_hook({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(tree(existing), old);
    EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"PLANT"});

    const Result<fs::path> replaced = import(bytes, "Plant", true);
    ASSERT_TRUE(replaced) << replaced.reason();
    EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"Plant"});
    EXPECT_EQ(tree(projects / "Plant"), tree(project));
}

// A project in the projects folder that an import replaces: its own secrets, a flash history,
// compiled banks and a file put there by hand.
class ReplaceTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        test::write_text(existing / "ParGen.xml",
                         "<Par_Gen><MQTT_Password>old-pass</MQTT_Password>"
                         "<WiFi_PWD> old wifi&#13;\n</WiFi_PWD><TLS_Client_Auth_Key/></Par_Gen>");
        test::write_text(existing / "MQTT_Set_Topic.xml", "<MQTT_Set_Topic>old</MQTT_Set_Topic>");
        for (int bank = 1; bank <= 3; ++bank)
            test::write_text(bank_path(existing, bank), "old bank " + std::to_string(bank));
        test::write_text(dir / "Ethernet_Update.xml", "<Ethernet_Update/>");
        ASSERT_TRUE(record_flash({existing, dir / "Ethernet_Update.xml", 0, "ended", when}));
        test::write_text(existing / "notes.txt", "by hand");
        history = tree(existing / "history");
        ASSERT_EQ(history.size(), 7u);
    }
    // The values of the imported project's ParGen.xml as every reader takes them.
    std::map<std::string, std::string> secrets_of(const fs::path& folder) {
        const auto read = par_gen_file::load(folder / "ParGen.xml");
        EXPECT_TRUE(read && *read);
        std::map<std::string, std::string> out;
        for (const char* name : {"MQTT_Password", "WiFi_PWD", "TLS_Client_Auth_Key",
                                 "TLS_Client_Auth_Key_Password", "MQTT_Username"})
            out[name] = (*read)->values[par_element_index(name)];
        return out;
    }

    fs::path existing = projects / "Plant";
    std::map<std::string, std::string> history;
};

TEST_F(ReplaceTest, KeepsItsFlashHistoryAndTheSecretsTheArchiveLacks) {
    const std::map<std::string, std::string> kept_secrets = {{"MQTT_Password", "old-pass"},
                                                             {"WiFi_PWD", " old wifi\r\n"},
                                                             {"TLS_Client_Auth_Key", ""},
                                                             {"TLS_Client_Auth_Key_Password", ""},
                                                             {"MQTT_Username", "installer"}};
    const std::map<std::string, std::string> blank = {{"MQTT_Password", ""},
                                                      {"WiFi_PWD", ""},
                                                      {"TLS_Client_Auth_Key", ""},
                                                      {"TLS_Client_Auth_Key_Password", ""},
                                                      {"MQTT_Username", "installer"}};
    const std::map<std::string, std::string> sent = {{"MQTT_Password", secrets[0]},
                                                     {"WiFi_PWD", secrets[3]},
                                                     {"TLS_Client_Auth_Key", secrets[1]},
                                                     {"TLS_Client_Auth_Key_Password", secrets[2]},
                                                     {"MQTT_Username", "installer"}};
    const struct {
        const char* what;
        ExportOptions sent_as;
        bool keep_secrets;
        std::map<std::string, std::string> secrets;
        std::vector<std::string_view> secrets_kept;
        std::size_t archive_copies_left_out;
    } cases[] = {
        {"without secrets, kept",
         {.without_secrets = true},
         true,
         kept_secrets,
         {"MQTT_Password", "WiFi_PWD"},
         0},
        {"without secrets, not kept", {.without_secrets = true}, false, blank, {}, 0},
        {"with secrets: the archive's", {}, true, sent, {}, 0},
        {"with its own history",
         {.without_secrets = true, .with_history = true},
         true,
         kept_secrets,
         {"MQTT_Password", "WiFi_PWD"},
         1},
    };
    const std::string original = test::read_text(existing / "ParGen.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the source's own, so that the archive's history differs from the project's.
        if (c.sent_as.with_history) add_history();
        test::write_text(existing / "ParGen.xml", original);
        for (int bank = 1; bank <= 3; ++bank)
            test::write_text(bank_path(existing, bank), "old bank");
        test::write_text(existing / "notes.txt", "by hand");
        const std::string bytes = exported(c.sent_as);
        test::write_text(file, bytes);
        const Result<CheckedArchive> checked = check_archive_file(file);
        ASSERT_TRUE(checked) << checked.reason();

        const Result<std::optional<Replacement>> plan = replacement(projects, "PLANT", *checked);
        ASSERT_TRUE(plan) << plan.reason();
        ASSERT_TRUE(*plan);
        EXPECT_EQ((*plan)->project, "Plant");
        EXPECT_TRUE((*plan)->keeps_history);
        EXPECT_EQ((*plan)->history_copies, 1u);
        EXPECT_EQ((*plan)->archive_copies_left_out, c.archive_copies_left_out);
        EXPECT_EQ((*plan)->removed, (std::vector<std::string>{"bin/", "notes.txt"}));
        EXPECT_EQ((*plan)->secrets,
                  c.sent_as.without_secrets
                      ? (std::vector<std::string_view>{"MQTT_Password", "WiFi_PWD"})
                      : std::vector<std::string_view>{});

        const Result<Imported> imported =
            import_with(bytes, "Plant", {.replace = true, .keep_secrets = c.keep_secrets});
        ASSERT_TRUE(imported) << imported.reason();
        EXPECT_EQ(imported->folder, projects / "Plant");
        ASSERT_TRUE(imported->replaced);
        EXPECT_EQ(imported->replaced->secrets, c.secrets_kept);
        EXPECT_EQ(tree(existing / "history"), history) << "the project's own history, whole";
        EXPECT_EQ(secrets_of(existing), c.secrets);
        EXPECT_EQ(test::read_text(existing / "MQTT_Set_Topic.xml"), "<MQTT_Set_Topic/>\r\n");
        EXPECT_TRUE(fs::is_empty(existing / "bin"));
        EXPECT_FALSE(fs::exists(existing / "notes.txt"));
        EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"Plant"});
#ifndef _WIN32
        struct stat st {};
        for (const auto& [name, bytes_] : history) {
            ASSERT_EQ(::stat((existing / "history" / name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        }
#endif
        if (c.sent_as.with_history) fs::remove_all(project / "history");
    }
}

TEST_F(ReplaceTest, AProjectWithoutAHistoryTakesTheArchivesAndKeepsNothingElse) {
    fs::remove_all(existing / "history");
    add_history();
    const Result<Imported> imported =
        import_with(exported({.with_history = true}), "Plant", {.replace = true});
    ASSERT_TRUE(imported) << imported.reason();
    EXPECT_FALSE(imported->replaced->keeps_history);
    EXPECT_EQ(tree(existing / "history"), tree(project / "history"));
}

TEST_F(ReplaceTest, AHistoryThatCannotBeCopiedLeavesTheProjectAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "no named pipes in folders";
#else
    const fs::path copy = flash_history(existing).front();
    test::make_special_file(test::SpecialFile::fifo, copy / "stray", max_text_file_size);
    const std::map<std::string, std::string> before = tree(existing);
    const Result<Imported> imported =
        import_with(exported({.without_secrets = true}), "Plant", {.replace = true});
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.reason().find("the flash history cannot be kept"), std::string::npos)
        << imported.reason();
    EXPECT_EQ(tree(existing), before);
    EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"Plant"});
#endif
}

TEST_F(ReplaceTest, TheQuestionAndTheReportSayWhatIsKeptAndWhatGoes) {
    TextTable texts;
    texts.Build_Text_Table();
    add_history();
    const std::string bytes = exported({.without_secrets = true, .with_history = true});
    test::write_text(file, bytes);
    const Result<CheckedArchive> checked = check_archive_file(file);
    ASSERT_TRUE(checked);
    const Result<std::optional<Replacement>> plan = replacement(projects, "Plant", *checked);
    ASSERT_TRUE(plan && *plan);
    EXPECT_EQ(replace_question(texts, **plan),
              "A project named Plant exists already. Replace it with the imported one? Its "
              "flash history is kept (copies: 1). The archive's flash history is left out "
              "(copies: 1): the project keeps its own. Removed with the old files: bin/, "
              "notes.txt.");
    EXPECT_EQ(keep_secrets_question(texts, **plan),
              "The archive holds no passwords or keys. Keep those the project Plant holds now "
              "(MQTT password, Wi-Fi key) in the imported one? No leaves them empty.");
    const Result<Imported> imported = import_with(bytes, "Plant", {.replace = true});
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported_text(texts, "Plant", file, *imported),
              "The project Plant was imported from " + file.string() + " into " +
                  (projects / "Plant").string() +
                  ". Its flash history is kept (copies: 1). The archive's flash history is "
                  "left out (copies: 1): the project keeps its own. Its passwords and keys are "
                  "kept: MQTT password, Wi-Fi key.");
    // A new project: only where it went.
    const Result<Imported> fresh = import_with(bytes, "Other", {});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(imported_text(texts, "Other", file, *fresh), "The project Other was imported from " +
                                                               file.string() + " into " +
                                                               (projects / "Other").string() + ".");
    EXPECT_EQ(exported_text(texts, "Plant", file, {.without_secrets = true}),
              "The project Plant was exported to " + file.string() +
                  ". The passwords and keys were left out.");
    EXPECT_EQ(exported_text(texts, "Plant", file, {}),
              "The project Plant was exported to " + file.string() + ".");
}

} // namespace
} // namespace corvane::core::archive
