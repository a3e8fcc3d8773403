// The one way a folder of files is made whole (StagedFolder), what it sweeps after a crash, and
// the lock that keeps two runs in one projects folder apart.

#include "core/common/file_io.h"
#include "core/common/folder_lock.h"
#include "core/common/staged_folder.h"

#include "process_control.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

Result<StagedFolder> staged_project(const fs::path& target) {
    Result<StagedFolder> staged = StagedFolder::create(target);
    if (!staged) return staged;
    EXPECT_TRUE(staged->add_folder("bin"));
    EXPECT_TRUE(staged->add_file("ParGen.xml", "<Par_Gen/>", FileAccess::owner_only));
    EXPECT_TRUE(staged->add_file("history/copy/bin/bank1.bin", "bank"));
    return staged;
}

const std::map<std::string, std::string> project_tree = {{"ParGen.xml", "<Par_Gen/>"},
                                                         {"bin", "/"},
                                                         {"history", "/"},
                                                         {"history/copy", "/"},
                                                         {"history/copy/bin", "/"},
                                                         {"history/copy/bin/bank1.bin", "bank"}};

class FailingStep {
public:
    FailingStep(WriteStep step, fs::path path) {
        set_write_fault_hook([step, path = std::move(path)](WriteStep s, const fs::path& p) {
            return s == step && (path.empty() || p == path);
        });
    }
    ~FailingStep() { set_write_fault_hook({}); }
    FailingStep(const FailingStep&) = delete;
    FailingStep& operator=(const FailingStep&) = delete;
};

TEST(StagedFolder, IsSeenOnlyWholeAndNeverLeftBehind) {
    test::TempDir dir;
    const fs::path target = dir / "Plant";
    {
        Result<StagedFolder> staged = staged_project(target);
        ASSERT_TRUE(staged) << staged.reason();
        // While it is built, only a hidden folder is there.
        const std::vector<std::string> building = test::names_in(dir.path());
        ASSERT_EQ(building.size(), 1u);
        EXPECT_THAT(building[0], testing::StartsWith(".Plant.making-"));
        EXPECT_FALSE(fs::exists(target));
        ASSERT_TRUE(staged->place());
        EXPECT_EQ(staged->folder(), target);
    }
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"Plant"});
    EXPECT_EQ(test::tree_of(target), project_tree);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat((target / "ParGen.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif

    // Dropped unplaced, failed on the way, or refused at the rename: nothing at all is left.
    {
        test::TempDir other;
        ASSERT_TRUE(staged_project(other / "Plant"));
        EXPECT_TRUE(test::names_in(other.path()).empty());
    }
    struct Case {
        const char* what;
        WriteStep step;
        bool at_place; // the failure comes at place(), not at the file's write
        bool before;   // the folder is there already, empty
    };
    const Case cases[] = {
        {"a file that cannot be created", WriteStep::create, false, false},
        {"a file that cannot be written", WriteStep::write, false, false},
        {"a file that cannot be synced", WriteStep::sync, false, false},
        {"a folder that cannot be synced", WriteStep::sync_folder, true, false},
        {"a rename that fails", WriteStep::rename, true, false},
        // A plain rename would put the folder over an empty one of the name.
        {"a folder of the name there", WriteStep::remove, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir other;
        const fs::path there = other / "Plant";
        if (c.before) fs::create_directory(there);
        {
            const FailingStep failing(c.step, {});
            Result<StagedFolder> staged = StagedFolder::create(there);
            ASSERT_TRUE(staged) << staged.reason();
            const WriteResult written = staged->add_file("bin/ParGen.xml", "<Par_Gen/>");
            EXPECT_EQ(written.ok(), c.at_place);
            if (written) {
                const WriteResult placed = staged->place();
                EXPECT_FALSE(placed);
                EXPECT_THAT(placed.reason(), HasSubstr("Plant"));
            } else {
                EXPECT_THAT(written.reason(), HasSubstr("ParGen.xml"));
            }
        }
        EXPECT_EQ(test::names_in(other.path()),
                  c.before ? std::vector<std::string>{"Plant"} : std::vector<std::string>{});
        if (c.before) {
            EXPECT_TRUE(fs::is_empty(there));
        }
    }
}

TEST(StagedFolder, AReplacedFolderStaysUntilTheNewOneIsInPlace) {
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the rename into place fails" : "it goes through");
        test::TempDir dir;
        const fs::path old = dir / "PLANT";
        test::write_text(old / "notes.txt", "kept by hand");
        Result<StagedFolder> staged = staged_project(dir / "Plant");
        ASSERT_TRUE(staged);
        {
            const FailingStep failing(fails ? WriteStep::rename : WriteStep::remove, dir / "Plant");
            EXPECT_EQ(staged->place_replacing(old).ok(), !fails);
        }
        if (fails) {
            EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"PLANT"});
            EXPECT_EQ(test::tree_of(old),
                      (std::map<std::string, std::string>{{"notes.txt", "kept by hand"}}));
        } else {
            EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"Plant"});
            EXPECT_EQ(test::tree_of(dir / "Plant"), project_tree);
        }
    }
}

TEST(StagedFolder, TakingBackLeavesNothing) {
    test::TempDir dir;
    Result<StagedFolder> staged = staged_project(dir / "Plant");
    ASSERT_TRUE(staged && staged->place());
    staged->take_back();
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

// The sweep goes by the names a staged folder has, and by nothing else.
TEST(StagedFolder, TheSweepTakesOnlyItsOwnLeftovers) {
    test::TempDir dir, outside;
    test::write_text(outside / "kept.txt", "mine");
    const std::string dead = std::to_string(test::ended_process_id());
    const std::string alive = std::to_string(
#ifdef _WIN32
        static_cast<unsigned long>(::_getpid())
#else
        static_cast<unsigned long>(::getpid())
#endif
    );
    enum Kind { folder, file, link };
    struct Case {
        std::string name;
        Kind kind;
        bool ours;         // named as a staged folder names its own
        const char* after; // the name left in its place, "" when gone, null: as it was
    };
    std::vector<Case> cases = {
        {".A.making-" + dead + "-0", folder, true, ""},
        {".Hall 3.making-" + dead + "-12", folder, true, ""},
        // An earlier version put a time stamp where the process id is.
        {".B.making-1754723415123456789-0", folder, true, ""},
        {".C.making-" + alive + "-0", folder, true, nullptr},
        {".D.making-" + dead + "-0", file, true, nullptr},
        {".E.making-x-0", folder, false, nullptr},
        {".F.making-" + dead + "-", folder, false, nullptr},
        {".G.making-" + dead + "-0-1", folder, false, nullptr},
        {"H.making-" + dead + "-0", folder, false, nullptr},
        {"..making-" + dead + "-0", folder, false, nullptr},
        {".I.import-" + dead + "-0", folder, false, nullptr},
        {".J.incomplete-" + dead + "-0", folder, false, nullptr},
        // A replacement that never came: the folder goes back under its name.
        {".K.replaced-" + dead + "-0", folder, true, "K"},
        // One that came: the old one goes.
        {".L.replaced-" + dead + "-0", folder, true, ""},
        {".M.replaced-" + alive + "-0", folder, true, nullptr},
        {".N.replaced-" + dead + "-0", file, true, nullptr},
    };
#ifndef _WIN32
    cases.push_back({".O.making-" + dead + "-0", link, true, ""});
    cases.push_back({".P.replaced-" + dead + "-0", link, true, nullptr});
#endif
    fs::create_directory(dir / "l"); // what replaced L, in other letter case
    std::vector<std::string> expected = {"l"};
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        if (c.kind == folder) test::write_text(path / "ParGen.xml", c.name);
        if (c.kind == file) test::write_text(path, c.name);
#ifndef _WIN32
        if (c.kind == link) fs::create_directory_symlink(outside.path(), path);
#endif
        const std::string after = c.after ? c.after : c.name;
        if (!after.empty()) expected.push_back(after);
        EXPECT_EQ(is_staged_folder_name(c.name), c.ours) << c.name;
    }
    sweep_staged_folders(dir.path());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::names_in(dir.path()), expected);
    EXPECT_EQ(test::read_text(dir / "K" / "ParGen.xml"), ".K.replaced-" + dead + "-0");
    EXPECT_EQ(test::names_in(outside.path()), std::vector<std::string>{"kept.txt"});
}

TEST(ProjectsLock, OneRunAtATimeAndACallWithinACallGoesOn) {
    test::TempDir projects;
    {
        const Result<ProjectsLock> outer = ProjectsLock::for_making(projects.path());
        ASSERT_TRUE(outer) << outer.reason();
        EXPECT_EQ(test::names_in(projects.path()),
                  std::vector<std::string>{projects_lock_file_name});
        // The same thread again: a call within the command.
        EXPECT_TRUE(ProjectsLock::for_making(projects.path(), LockWait::none()));
        EXPECT_TRUE(ProjectsLock::for_saving(projects / "Plant", LockWait::none()));
        // Another thread waits, as another process does; told to give up, it does.
        int waits = 0;
        std::thread other([&] {
            LockWait wait;
            wait.at_most.reset();
            wait.on_wait = [&] { ++waits; };
            int asked = 0;
            wait.cancelled = [&] { return ++asked == 3; };
            const Result<ProjectsLock> inner = ProjectsLock::for_making(projects.path(), wait);
            ASSERT_FALSE(inner);
            EXPECT_EQ(inner.failure().text, 5023);
        });
        other.join();
        EXPECT_EQ(waits, 1);
#ifndef _WIN32
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(ProjectsLock::for_saving(projects / "Plant", LockWait::none()) ? 0 : 3);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "another process waits";
#endif
    }
    std::thread after([&] { EXPECT_TRUE(ProjectsLock::for_making(projects.path())); });
    after.join();
}

TEST(ProjectsLock, ASaveMakesNoLockFileWhereNoneIs) {
    test::TempDir somewhere;
    fs::create_directory(somewhere / "Plant");
    EXPECT_TRUE(ProjectsLock::for_saving(somewhere / "Plant", LockWait::none()));
    EXPECT_TRUE(ProjectsLock::for_saving(somewhere / "Plant" / "", LockWait::none()));
    EXPECT_EQ(test::names_in(somewhere.path()), std::vector<std::string>{"Plant"});
}

} // namespace
} // namespace corvane::core
