#include "core/update/flash_history.h"

#include "core/image/compiler.h"
#include "process_control.h"
#include "test_project.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The hidden name a copy in the making had when its run died.
std::string leftover_name() {
    return ".2026-01-01T00-00-00Z_000001.making-" + std::to_string(test::ended_process_id()) + "-0";
}

class FlashHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = app.path() / "P";
        fill_project();
    }
    // Separate from SetUp so that a test can point project at another folder and fill that one. No
    // MQTT_Set_Topic.xml is written, which lets a test check that a missing optional file is
    // simply left out of the copy.
    void fill_project() {
        test::write_text(project / "ParGen.xml", "<Par_Gen/>");
        test::write_text(project / "DALI_Access.xml", "<DALI_Access/>");
        for (int bank = 1; bank <= 3; ++bank)
            test::write_text(bank_path(project, bank), "bank " + std::to_string(bank));
        // The update file lies beside the project folder, not in it, so the record has to name it
        // separately.
        test::write_text(app / "Ethernet_Update.xml", "<Ethernet_Update/>");
    }

    // The caller picks the time, which makes the names of the copies predictable.
    FlashRecord record(sys_seconds when, std::optional<int> exit_code = 0) const {
        return {project, app / "Ethernet_Update.xml", exit_code, "ended", when};
    }

    // Keeps the order flash_history gives, oldest first, so front() is the oldest copy that
    // survived pruning.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const fs::path& p : flash_history(project))
            out.push_back(p.filename().string());
        return out;
    }

    test::TempDir app;
    fs::path project;
    // In a copy's name this time reads 2026-12-14T16-55-03Z, with hyphens in place of colons.
    const sys_seconds t0 = sys_days{2026y / December / 14} + 16h + 55min + 3s;
};

TEST_F(FlashHistoryTest, CopyHoldsWhatWasHandedOver) {
    fs::path copy;
    // Exit code 3 differs from the default 0, so the result file below must have taken it from the
    // record.
    ASSERT_TRUE(record_flash(record(t0, 3), &copy));
    EXPECT_EQ(copy, project / "history" / "2026-12-14T16-55-03Z_000001");
    EXPECT_EQ(names(), std::vector<std::string>{"2026-12-14T16-55-03Z_000001"});
    EXPECT_EQ(test::read_text(copy / "ParGen.xml"), "<Par_Gen/>");
    EXPECT_EQ(test::read_text(copy / "DALI_Access.xml"), "<DALI_Access/>");
    EXPECT_FALSE(fs::exists(copy / "MQTT_Set_Topic.xml")) << "the project has no such file";
    EXPECT_EQ(test::read_text(copy / "bin" / "bank2.bin"), "bank 2");
    EXPECT_EQ(test::read_text(copy / "Ethernet_Update.xml"), "<Ethernet_Update/>");
    EXPECT_EQ(test::read_text(copy / flash_result_file_name), "outcome: ended\nexit code: 3\n");
    EXPECT_EQ(last_flash(project), copy);
    EXPECT_EQ(flash_copy_banks(copy).value(), copy / "bin");
}

TEST(FlashCopyName, OnlyTheNamesThisProgramMakesAreCopies) {
    const struct {
        const char* name;
        bool copy;
    } cases[] = {
        {"2026-12-14T16-55-03Z", true},        // earlier versions
        {"2026-12-14T16-55-03Z-2", true},      // earlier versions, second in a second
        {"2026-12-14T16-55-03Z_000042", true}, // with its sequence number
        {"0-my-notes", false},                 // a user's folder
        {"2026-12-14T16-55-03Z-notes", false},
        {"2026-12-14T16-55-03Z_", false},
        {"2026-12-14 16-55-03Z", false},
        {"2026-12-14T16-55-03", false},
        {".incomplete-2026-12-14T16-55-03Z", false},
        {"2026-12-14T16-55-03Z_99999999999", false}, // beyond the numbers this program writes
        {"2026-12-14T16-55-03Z_999999", true},       // the highest number
        {"2026-12-14T16-55-03Z_1000000", false},
        {"2026-12-14T16-55-03Z_2147483647", false},
        {"2026-12-14T16-55-03Z_9999999999", false}, // beyond any 32-bit number
        {"2026-12-14T16-55-03Z_000000", false},
        {"2026-12-14T16-55-03Z-9999999999", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_flash_copy_name(c.name).has_value(), c.copy) << c.name;
}

// The history's cases: each starts from the project above with some history already there,
// runs hand-overs and says what must be kept.
struct HistoryCase {
    const char* what;
    // What lies in history/ (or outside the project) before; given the project and a folder
    // outside it.
    std::function<void(const fs::path& project, const fs::path& outside)> before;
    // The hand-overs' times, from t0 in seconds.
    std::vector<int> handovers;
    bool recorded;            // every hand-over was recorded
    std::size_t copies;       // copies listed afterwards
    const char* newest;       // the copy last_flash gives, "" for none
    // A changed count would mean that pruning or copying had reached through a link.
    std::size_t outside_left; // entries left in the outside folder
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HistoryCase; otherwise a failure would show the struct's raw bytes.
void PrintTo(const HistoryCase& c, std::ostream* out) {
    *out << c.what;
}

class HistoryCases : public FlashHistoryTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryCases, KeepsTheHistoryInsideTheProjectInItsOwnOrder) {
    const HistoryCase& c = GetParam();
    test::TempDir outside;
    // Runs after SetUp has filled the project and before the first hand-over, so the history
    // folder exists here only if the case makes it.
    c.before(project, outside.path());
    bool all_recorded = true;
    fs::path last_made;
    for (int s : c.handovers) {
        // Each hand-over overwrites last_made, so after the loop it names the copy of the last
        // one.
        const WriteResult r = record_flash(record(t0 + seconds(s)), &last_made);
        all_recorded = all_recorded && r.ok();
        if (!r.ok()) {
            EXPECT_NE(r.reason().find("history"), std::string::npos) << r.reason();
        }
    }
    EXPECT_EQ(all_recorded, c.recorded);
    EXPECT_EQ(flash_history(project).size(), c.copies);
    const auto last = last_flash(project);
    // No copy at all becomes an empty string, so one comparison serves both kinds of case.
    EXPECT_EQ(last ? last->filename().string() : std::string(), c.newest);
    if (c.recorded && !c.handovers.empty()) {
        EXPECT_EQ(last, last_made) << "the newest is kept";
    }
    EXPECT_EQ(test::names_in(outside.path()).size(), c.outside_left);
}

void folders(const fs::path& in, std::initializer_list<std::string> names) {
    for (const std::string& name : names)
        fs::create_directories(in / name);
}

// Counting from 100 keeps the numbers at three digits, so text order matches number order: n = 25
// gives 100 to 124.
std::vector<std::string> numbered(const char* prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(100 + i));
    return out;
}

std::vector<HistoryCase> history_cases() {
    std::vector<HistoryCase> cases = {
        HistoryCase{"a user's folders among the copies",
                    [](const fs::path& p, const fs::path&) {
                        for (const std::string& n : numbered("notes-", 25))
                            fs::create_directories(p / "history" / n);
                        folders(p / "history", {"0-my-notes", ".incomplete-mine"});
                    },
                    std::vector<int>(21, 0), true, 20, "2026-12-14T16-55-03Z_000021", 0},
        HistoryCase{"the clock was ahead: copies named later than now",
                    [](const fs::path& p, const fs::path&) {
                        for (const std::string& n : numbered("2030-01-01T00-00-00Z-", 19))
                            fs::create_directories(p / "history" / n);
                    },
                    {0, 1},
                    true,
                    20,
                    "2026-12-14T16-55-04Z_000002",
                    0},
        HistoryCase{"25 hand-overs within one second", [](const fs::path&, const fs::path&) {},
                    std::vector<int>(25, 0), true, 20, "2026-12-14T16-55-03Z_000025", 0},
        HistoryCase{"the clock set back between numbered copies",
                    [](const fs::path& p, const fs::path&) {
                        folders(p / "history", {"2030-01-01T00-00-00Z_000007"});
                    },
                    {0},
                    true,
                    2,
                    "2026-12-14T16-55-03Z_000008",
                    0},
        // Imported projects bring any name: one numbered beyond this program's numbers is no
        // copy, neither the newest nor the one the next number follows, and it is not removed.
        HistoryCase{"an imported copy numbered 2147483647",
                    [](const fs::path& p, const fs::path&) {
                        folders(p / "history", {"2026-01-01T00-00-00Z_2147483647"});
                    },
                    {0, 1},
                    true,
                    2,
                    "2026-12-14T16-55-04Z_000002",
                    0},
        HistoryCase{"an imported copy numbered 9999999999",
                    [](const fs::path& p, const fs::path&) {
                        folders(p / "history", {"2026-01-01T00-00-00Z_9999999999"});
                    },
                    {0, 1},
                    true,
                    2,
                    "2026-12-14T16-55-04Z_000002",
                    0},
        HistoryCase{"a copy holds the highest number",
                    [](const fs::path& p, const fs::path&) {
                        folders(p / "history", {"2026-01-01T00-00-00Z_999999"});
                    },
                    {0},
                    false,
                    1,
                    "2026-01-01T00-00-00Z_999999",
                    0},
    };
#ifndef _WIN32 // links to folders need rights Windows does not give by default
    const HistoryCase links[] = {
        HistoryCase{"history is a link to a folder of 25 folders",
                    [](const fs::path& p, const fs::path& out) {
                        for (const std::string& n : numbered("2026-01-01T00-00-00Z-", 25))
                            fs::create_directories(out / n);
                        fs::create_directories(out / ".incomplete-2026-01-01T00-00-00Z");
                        fs::create_directory_symlink(out, p / "history");
                    },
                    {0},
                    false,
                    0,
                    "",
                    26},
        HistoryCase{"a copy that is a link is neither listed nor followed",
                    [](const fs::path& p, const fs::path& out) {
                        fs::create_directories(out / "kept");
                        fs::create_directories(p / "history");
                        fs::create_directory_symlink(out, p / "history" / "2026-01-01T00-00-00Z");
                    },
                    std::vector<int>(21, 0), true, 20, "2026-12-14T16-55-03Z_000021", 1},
        HistoryCase{"a link named as a crashed copy's leftover goes, and not what it names",
                    [](const fs::path& p, const fs::path& out) {
                        fs::create_directories(p / "history");
                        test::write_text(out / "kept.txt", "mine");
                        fs::create_directory_symlink(out, p / "history" / leftover_name());
                    },
                    {0},
                    true,
                    1,
                    "2026-12-14T16-55-03Z_000001",
                    1},
    };
    cases.insert(cases.end(), std::begin(links), std::end(links));
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryCases, ::testing::ValuesIn(history_cases()),
                         [](const ::testing::TestParamInfo<HistoryCase>& param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index is used in place of the text in what, which has blanks.
                             return "Case" + std::to_string(param.index);
                         });

TEST_F(FlashHistoryTest, AUserFolderIsNeverPruned) {
    // This name sorts before any copy's, so pruning by name order alone would take it first.
    fs::create_directories(project / "history" / "0-my-notes");
    for (int i = 0; i < 22; ++i)
        ASSERT_TRUE(record_flash(record(t0 + seconds(i))));
    EXPECT_TRUE(fs::exists(project / "history" / "0-my-notes"));
    EXPECT_EQ(names().size(), flash_history_limit);
    // 22 hand-overs one second apart with 20 kept: numbers 1 and 2 go, and the oldest left is
    // number 3, made at t0 + 2 s.
    EXPECT_EQ(names().front(), "2026-12-14T16-55-05Z_000003");
}

TEST_F(FlashHistoryTest, FailedCopyIsNeverListedAndLeavesNoDebris) {
    fs::create_directories(project / "history" / leftover_name() / "bin");
    fs::remove(bank_path(project, 3));
    const WriteResult r = record_flash(record(t0));
    EXPECT_FALSE(r);
    EXPECT_NE(r.reason().find("bank3.bin"), std::string::npos) << r.reason();
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(fs::is_empty(project / "history")) << "earlier and new leftovers are removed";
}

TEST_F(FlashHistoryTest, ADamagedCopySaysSo) {
    fs::path copy;
    ASSERT_TRUE(record_flash(record(t0), &copy));
    // Damage comes after a complete recording, so the bin folder still exists and flash_copy_banks
    // has to check the files in it.
    fs::remove(copy / "bin" / "bank1.bin");
    const Result<fs::path> banks = flash_copy_banks(copy);
    ASSERT_FALSE(banks);
    EXPECT_NE(banks.reason().find("is damaged: bank1.bin is missing"), std::string::npos)
        << banks.reason();
}

#ifndef _WIN32
// Masks off the file type and keeps the nine permission bits. If stat fails, the zeroed struct
// gives mode 0, which matches no expected mode.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Every copy holds the secrets of the settings: only the owner may enter it, whatever the umask.
TEST_F(FlashHistoryTest, CopiesArePrivate) {
    // Under 022 new folders would ordinarily be open to others, so that pass shows that the modes
    // are set explicitly; 077 shows that a strict umask does no harm.
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        // A fresh project for each pass, since a history folder left from the first would keep the
        // mode it got then.
        test::TempDir other;
        project = other.path() / "P";
        fill_project();
        // The umask belongs to the whole process. It is put back before the assertion, so a failed
        // recording cannot leave it changed for later tests.
        const mode_t before = ::umask(mask);
        fs::path copy;
        const WriteResult r = record_flash(record(t0), &copy);
        ::umask(before);
        ASSERT_TRUE(r);
        EXPECT_EQ(mode_of(project / "history"), 0700u);
        EXPECT_EQ(mode_of(copy), 0700u);
        EXPECT_EQ(mode_of(copy / "bin"), 0700u);
        for (const char* file :
             {"ParGen.xml", "bin/bank2.bin", "Ethernet_Update.xml", flash_result_file_name})
            EXPECT_EQ(mode_of(copy / file), 0600u) << file << " at umask " << mask;
    }
}
#endif

} // namespace
} // namespace corvane::core
