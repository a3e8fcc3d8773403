#include "core/archive/project_archive.h"
#include "core/archive/sha256.h"

#include "core/common/file_io.h"
#include "core/image/compiler.h"
#include "core/update/flash_history.h"
#include "test_project.h"

#include <gtest/gtest.h>
#include <zip.h>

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
    void add_history() {
        for (int bank = 1; bank <= 3; ++bank)
            test::write_text(bank_path(project, bank),
                             "bank " + std::to_string(bank) + " " + secrets[0]);
        test::write_text(dir / "Ethernet_Update.xml", "<Ethernet_Update/>");
        ASSERT_TRUE(record_flash({project, dir / "Ethernet_Update.xml", 0, "ended", when}));
    }
    std::string exported(ExportOptions options) {
        const WriteResult r = export_project(project, "Plant", file, options, when);
        EXPECT_TRUE(r) << r.reason();
        return test::read_text(file);
    }
    // The import as the command and the window run it.
    Result<fs::path> import(const std::string& bytes, std::string name, bool replace = false) {
        test::write_text(file, bytes);
        Result<CheckedArchive> checked = check_archive_file(file);
        if (!checked) return checked.failure();
        return import_project(projects, name.empty() ? checked->project_name : name, *checked,
                              replace);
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

TEST_F(ArchiveTest, UnreadableSettingsAreNotSentWithoutSecrets) {
    test::write_text(project / "ParGen.xml", "<Par_Gen><MQTT_Password>x</Par_Gen>");
    const WriteResult r = export_project(project, "Plant", file, {.without_secrets = true}, when);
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
    const struct {
        const char* name;
        int text;
    } cases[] = {{"..", 105}, {"a/b", 105}, {"con", 105}, {"plant", 106}, {"PLANT", 106}};
    for (const auto& c : cases) {
        const Result<fs::path> r = import(bytes, c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.failure().text, c.text) << c.name;
    }
    EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"Plant"});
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

} // namespace
} // namespace corvane::core::archive
