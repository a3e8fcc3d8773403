// "Is it there?" has one answer in the whole program: absent only when nothing is there, and
// any other failure to look said, with the path. Root may search every folder, so the folder
// a user may not search is made by the look-up seam; the loop of links and the name too long
// are real.

#include "core/archive/project_archive.h"
#include "core/check/project_check.h"
#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/xml_reader.h"
#include "core/fleet/placeholder.h"
#include "core/image/compiler.h"
#include "core/shell/project.h"
#include "core/shell/project_template.h"
#include "core/update/flash_history.h"
#include "core/update/update_job.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The seam while a test runs: the look-ups of one path fail with err.
class LookUpFails {
public:
    LookUpFails(fs::path path, int err) {
        set_lookup_fault_hook(
            [path = std::move(path), err](const fs::path& p) { return p == path ? err : 0; });
    }
    ~LookUpFails() { set_lookup_fault_hook({}); }
    LookUpFails(const LookUpFails&) = delete;
    LookUpFails& operator=(const LookUpFails&) = delete;
};

constexpr EntryType failed = static_cast<EntryType>(-1); // the look-up itself fails

EntryType seen(const Result<EntryType>& r) {
    return r ? *r : failed;
}

// What the readers of a file that may be absent make of it: "absent", "read" or the failure.
std::string read_verdict(const fs::path& path) {
    const Result<std::optional<std::string>> bytes = read_file_if_present(path);
    const Result<std::optional<xml::Document>> document = xml::Document::load_if_present(path);
    const auto of = [](bool ok, bool present, const std::string& reason) {
        return !ok ? "failed: " + reason : present ? std::string("read") : "absent";
    };
    const std::string by_bytes = of(bytes.ok(), bytes && *bytes, bytes.reason());
    const std::string by_document = of(document.ok(), document && *document, document.reason());
    // Both readers take the same rule; a file that is there but does not parse is not asked.
    if (by_bytes.starts_with("failed") != by_document.starts_with("failed") ||
        (by_bytes == "absent") != (by_document == "absent"))
        return "the readers differ: " + by_bytes + " / " + by_document;
    return by_bytes;
}

TEST(Presence, AbsentOnlyWhenNothingIsThereAndEveryOtherFailureSaid) {
    test::TempDir dir;
    dir.write("file.xml", "<Par_Gen/>");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* what;
        fs::path path;
        int injected; // an errno the look-up seam gives, 0 for none
        EntryType followed;
        EntryType entry;
        const char* read; // "absent", "read", or a part of the failure
    };
    std::vector<Case> cases = {
        {"nothing there", dir / "none.xml", 0, EntryType::absent, EntryType::absent, "absent"},
        {"a file", dir / "file.xml", 0, EntryType::file, EntryType::file, "read"},
        {"a folder", dir / "folder", 0, EntryType::folder, EntryType::folder, "it is a folder"},
        {"a file on the way, not a folder", dir / "file.xml" / "x.xml", 0, EntryType::absent,
         EntryType::absent, "absent"},
        {"a folder the user may not search", dir / "folder" / "x.xml", EACCES, failed, failed,
         "Permission denied"},
        {"a name the system says is gone", dir / "file.xml", ENOENT, EntryType::absent,
         EntryType::absent, "absent"},
    };
#ifndef _WIN32 // Windows makes neither a link nor a name that long as a plain user
    cases.push_back(
        {"a name too long", dir / std::string(300, 'n'), 0, failed, failed, "too long"});
    fs::create_symlink("none.xml", dir / "dangling.xml");
    fs::create_directory_symlink("loop_b", dir / "loop_a");
    fs::create_directory_symlink("loop_a", dir / "loop_b");
    cases.push_back({"a link to nothing", dir / "dangling.xml", 0, EntryType::absent,
                     EntryType::link, "absent"});
    cases.push_back({"a loop of links on the way", dir / "loop_a" / "x.xml", 0, failed, failed,
                     "symbolic links"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LookUpFails seam(c.injected != 0 ? c.path : fs::path(), c.injected);
        const Result<EntryType> followed = look_up(c.path);
        EXPECT_EQ(seen(followed), c.followed) << followed.reason();
        EXPECT_EQ(seen(look_up_entry(c.path)), c.entry);
        if (!followed) {
            EXPECT_THAT(followed.reason(), HasSubstr(utf8_from_path(c.path)));
        }
        const std::string read = read_verdict(c.path);
        if (std::string_view(c.read) == "absent" || std::string_view(c.read) == "read")
            EXPECT_EQ(read, c.read);
        else
            EXPECT_THAT(read, testing::AllOf(testing::StartsWith("failed: "), HasSubstr(c.read)));
    }
}

// Every place that asks whether a project's file or folder is there says a failed look-up, and
// writes nothing on the strength of it.
TEST(Presence, EveryCallerSaysALookUpThatFails) {
    test::TempDir dir;
    const fs::path projects = dir / "PROJECTS";
    const fs::path project = projects / "Plant";
    test::write_text(project / "ParGen.xml",
                     "<Par_Gen><MQTT_Password>pw</MQTT_Password></Par_Gen>");
    test::write_text(project / "DALI_Access.xml", "<DALI_Access/>");
    for (int bank = 1; bank <= 3; ++bank)
        test::write_text(bank_path(project, bank), "bank");
    test::write_text(dir / "job.xml", "<Ethernet_Update/>");
    TextTable texts;
    texts.Build_Text_Table();
    const fs::path archive = dir / "Plant.cvz";
    const auto when = std::chrono::system_clock::now();
    const auto reason_of = [](const auto& result) {
        return result ? std::string("(done)") : result.reason();
    };

    struct Case {
        const char* what;
        fs::path failing;
        std::function<std::string()> run; // the failure's reason, "(done)" when it went through
    };
    const Case cases[] = {
        {"export", project / "ParGen.xml",
         [&] { return reason_of(archive::export_project(project, "Plant", archive, {}, when)); }},
        {"export without secrets", project / "ParGen.xml",
         [&] {
             return reason_of(archive::export_project(project, "Plant", archive,
                                                      {.without_secrets = true}, when));
         }},
        // The file that holds no placeholder, which only the filling reads.
        {"the template of new and fleet", project / "DALI_Access.xml",
         [&] { return reason_of(fleet::fill_template(project, {})); }},
        {"the compile", project / "ParGen.xml",
         [&] { return reason_of(compile_project(ProjectFiles::in(project))); }},
        {"the flash history's copy", project / "ParGen.xml",
         [&] {
             return reason_of(record_flash({project, dir / "job.xml", 0, "ended", when}));
         }},
        {"the flash history's folder", project / "history",
         [&] {
             return reason_of(record_flash({project, dir / "job.xml", 0, "ended", when}));
         }},
        {"a new project's name", projects / "Hall",
         [&] { return reason_of(create_project(projects, "Hall")); }},
        {"an import's name", projects / "Hall",
         [&] { return reason_of(archive::existing_project(projects, "Hall")); }},
        {"the files an update hands over", bank_path(project, 2),
         [&] {
             UpdateJob job;
             job.option = configuration_only;
             job.Path_Project = project;
             return reason_of(missing_job_file(job));
         }},
        {"the folder a fleet fills", projects,
         [&] { return reason_of(make_fleet(projects, "name\nHall\n", project, texts, true)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(archive, ec);
        const std::vector<std::string> before = test::names_in_projects(projects);
        std::string reason;
        {
            const LookUpFails seam(c.failing, EACCES);
            reason = c.run();
        }
        EXPECT_THAT(reason, HasSubstr("Permission denied"));
        EXPECT_THAT(reason, HasSubstr(utf8_from_path(c.failing.filename())));
        EXPECT_FALSE(fs::exists(archive)) << "no archive is written";
        EXPECT_EQ(test::names_in_projects(projects), before);
        EXPECT_TRUE(flash_history(project).empty()) << "no copy is made";
    }
    // The check names the file it could not read.
    const LookUpFails seam(project / "ParGen.xml", EACCES);
    const std::vector<Finding> found = check_project(project, texts);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().file, "ParGen.xml");
    EXPECT_EQ(found.front().code, "unreadable");
}

// A project that exists only in memory is read through the same readers as one on disk; the
// disk is not asked, and nothing else is covered.
TEST(Presence, AFolderHeldInMemoryAnswersForItsOwnFilesOnly) {
    test::TempDir dir;
    dir.write("Other.xml", "<x/>");
    const std::string pargen = "<Par_Gen><Ethernet_IP1>10</Ethernet_IP1></Par_Gen>";
    const fs::path folder = dir / "Made";
    {
        const FolderInMemory held(folder, {{"ParGen.xml", pargen}});
        EXPECT_EQ(seen(look_up(folder)), EntryType::folder);
        EXPECT_EQ(read_verdict(folder / "ParGen.xml"), "read");
        EXPECT_EQ(read_file(folder / "ParGen.xml").value(), pargen);
        EXPECT_EQ(read_verdict(folder / "DALI_Access.xml"), "absent");
        EXPECT_EQ(read_verdict(dir / "Other.xml"), "read") << "the disk beside it is read";
        EXPECT_THAT(read_file(folder / "ParGen.xml", 5).reason(), HasSubstr("more than the 5"));
    }
    EXPECT_EQ(seen(look_up(folder)), EntryType::absent);
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace corvane::core
