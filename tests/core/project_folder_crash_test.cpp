// A fleet or an import killed at any rename leaves no half-made project in sight, and the same
// command run again finishes the job and leaves no debris; a second run that meets another
// half-way waits for it. A child process does the work and is stopped, as a kill -9 would.

#include "core/archive/project_archive.h"
#include "core/common/file_io.h"
#include "core/common/folder_lock.h"
#include "core/commsettings/pargen_file.h"
#include "core/shell/project_template.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Runs work in a child that kills itself at its stop-th rename. True when it was killed there;
// false when the work was done before that rename came.
bool killed_at_rename(int stop, const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        int renames = 0;
        set_write_fault_hook([&](WriteStep step, const fs::path&) {
            if (step == WriteStep::rename && ++renames == stop) ::raise(SIGKILL);
            return false;
        });
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the work failed, " << stop;
    return false;
}

// A process that dies keeps what it wrote in the page cache, so a memory file system spares the
// test the cost of every sync.
fs::path scratch_folder() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

TextTable built_texts() {
    TextTable texts;
    texts.Build_Text_Table();
    return texts;
}

TEST(ProjectFolderCrash, AFleetKilledAtAnyRenameIsFinishedByTheSameRunAgain) {
    const TextTable texts = built_texts();
    test::TempDir tmpl{scratch_folder()};
    tmpl.write("ParGen.xml",
               "<Par_Gen><MQTT_Client_ID>${ID}</MQTT_Client_ID><MQTT_Password>pw</MQTT_Password>"
               "<NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>");
    tmpl.write("DALI_Access.xml", "<DALI_Access/>");
    const std::string csv = "name,ID\nSite 0,a\nSite 1,b\nSite 2,c\nSite 3,d\nSite 4,e\n";
    std::vector<std::string> rows = {"Site 0", "Site 1", "Site 2", "Site 3", "Site 4"};

    test::TempDir reference{scratch_folder()};
    ASSERT_TRUE(make_fleet(reference.path(), csv, tmpl.path(), texts, false)->made);

    int kills = 0;
    for (int stop = 1;; ++stop) {
        SCOPED_TRACE("killed at rename " + std::to_string(stop));
        ASSERT_LT(stop, 20) << "the fleet never finished";
        test::TempDir projects{scratch_folder()};
        const bool killed = killed_at_rename(stop, [&] {
            const Result<FleetOutcome> outcome =
                make_fleet(projects.path(), csv, tmpl.path(), texts, false);
            return outcome && outcome->made;
        });
        // What anyone sees meanwhile: whole projects, or none.
        for (const std::string& name : test::names_in_projects(projects.path())) {
            if (name.starts_with('.')) continue;
            EXPECT_EQ(test::tree_of(projects / name), test::tree_of(reference / name)) << name;
        }
        const Result<FleetOutcome> again =
            make_fleet(projects.path(), csv, tmpl.path(), texts, false);
        ASSERT_TRUE(again) << again.reason();
        EXPECT_TRUE(again->made);
        for (const FleetRow& row : again->rows)
            EXPECT_TRUE(row.refusal.empty()) << row.name << ": " << row.refusal;
        EXPECT_EQ(test::names_in_projects(projects.path()), rows) << "no debris";
        for (const std::string& name : rows)
            EXPECT_EQ(test::tree_of(projects / name), test::tree_of(reference / name)) << name;
        if (!killed) break;
        ++kills;
    }
    EXPECT_EQ(kills, 5) << "one rename a project";
}

class ImportCrash : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_text(source / "ParGen.xml", "<Par_Gen><MQTT_Password>new</MQTT_Password>"
                                                "</Par_Gen>");
        test::write_text(source / "DALI_Access.xml", "<DALI_Access/>");
        ASSERT_TRUE(archive::export_project(source, "Plant", file, {}, system_clock::now()));
        checked = *archive::check_archive_file(file);
        reset();
    }
    // The projects folder holds the old project, under its name in other letter case.
    void reset() {
        std::error_code ec;
        fs::remove_all(projects, ec);
        test::write_text(projects / "PLANT" / "ParGen.xml", "<Par_Gen>old</Par_Gen>");
        test::write_text(projects / "PLANT" / "notes.txt", "kept by hand");
    }
    Result<fs::path> import(bool replace, const LockWait& wait = {}) {
        const Result<archive::Imported> imported =
            archive::import_project(projects, "Plant", checked, {.replace = replace}, wait);
        if (!imported) return imported.failure();
        return imported->folder;
    }

    test::TempDir dir{scratch_folder()};
    fs::path source = dir / "Plant";
    fs::path file = dir / "Plant.cvz";
    fs::path projects = dir / "PROJECTS";
    archive::CheckedArchive checked;
    const std::map<std::string, std::string> old_tree = {{"ParGen.xml", "<Par_Gen>old</Par_Gen>"},
                                                         {"notes.txt", "kept by hand"}};
};

TEST_F(ImportCrash, AReplaceKilledAtAnyRenameLeavesTheOldOrTheNewAndTheNextRunTidiesUp) {
    std::map<std::string, std::string> new_tree = test::tree_of(source);
    new_tree["bin"] = "/";
    int kills = 0;
    for (int stop = 1;; ++stop) {
        SCOPED_TRACE("killed at rename " + std::to_string(stop));
        ASSERT_LT(stop, 10) << "the import never finished";
        reset();
        const bool killed = killed_at_rename(stop, [&] { return import(true).ok(); });
        for (const std::string& name : test::names_in_projects(projects)) {
            if (name == "PLANT" || name == "Plant") {
                EXPECT_EQ(test::tree_of(projects / name), name == "PLANT" ? old_tree : new_tree);
            }
        }
        // Whatever the kill left, the name is not free: a plain import asks first.
        const Result<fs::path> plain = import(false);
        ASSERT_FALSE(plain);
        EXPECT_EQ(plain.failure().text, 106);
        const std::vector<std::string> left = test::names_in_projects(projects);
        ASSERT_EQ(left.size(), 1u) << "the old project was put back, or the new one stays";
        EXPECT_EQ(test::tree_of(projects / left[0]), left[0] == "PLANT" ? old_tree : new_tree);

        const Result<fs::path> again = import(true);
        ASSERT_TRUE(again) << again.reason();
        EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"Plant"});
        EXPECT_EQ(test::tree_of(projects / "Plant"), new_tree);
        if (!killed) break;
        ++kills;
    }
    EXPECT_EQ(kills, 2) << "the old project aside, the new one in place";
}

// A child that does its work while the test waits for it at one of its renames: it says so on a
// pipe and goes on when told.
class Paused {
public:
    Paused(int stop, const std::function<bool()>& work) {
        if (::pipe(said_) != 0 || ::pipe(told_) != 0) ADD_FAILURE() << "no pipe";
        child_ = ::fork();
        if (child_ == 0) {
            ::close(said_[0]);
            ::close(told_[1]);
            int renames = 0;
            set_write_fault_hook([&](WriteStep step, const fs::path&) {
                if (step == WriteStep::rename && ++renames == stop) {
                    char c = 'p';
                    if (::write(said_[1], &c, 1) != 1 || ::read(told_[0], &c, 1) != 1) ::_exit(2);
                }
                return false;
            });
            ::_exit(work() ? 0 : 1);
        }
        // Only the child writes what it says, so a child that ends first ends the read.
        ::close(said_[1]);
        ::close(told_[0]);
        char c = 0;
        paused_ = ::read(said_[0], &c, 1) == 1;
    }
    bool paused() const { return paused_; }
    // Lets the child go on and gives its exit code.
    int finish() {
        char c = 'g';
        const bool told = ::write(told_[1], &c, 1) == 1;
        ::close(said_[0]);
        ::close(told_[1]);
        int status = 0;
        ::waitpid(child_, &status, 0);
        return told && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int said_[2] = {-1, -1};
    int told_[2] = {-1, -1};
    pid_t child_ = -1;
    bool paused_ = false;
};

TEST_F(ImportCrash, APlainImportThatMeetsAReplaceHalfWayTakesNothing) {
    // Paused between its two renames: the old project aside, the new one not yet in place.
    Paused replacing(2, [&] { return import(true).ok(); });
    ASSERT_TRUE(replacing.paused());
    EXPECT_TRUE(test::names_in_projects(projects).front().starts_with(".PLANT.replaced-"));
    const Result<fs::path> plain = import(false, LockWait::none());
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.failure().text, 5023);
    EXPECT_EQ(replacing.finish(), 0);
    EXPECT_EQ(test::names_in_projects(projects), std::vector<std::string>{"Plant"});
    EXPECT_EQ(test::read_text(projects / "Plant" / "ParGen.xml"),
              test::read_text(source / "ParGen.xml"));
}

// The configurator's own save of a project waits for an import that holds the projects folder,
// so it lands after it instead of in the middle of it.
TEST_F(ImportCrash, ASaveWaitsForTheRunThatHoldsTheProjectsFolder) {
    ASSERT_TRUE(import(true));
    Paused holding(1, [&] {
        const Result<ProjectsLock> lock = ProjectsLock::for_making(projects);
        // The rename that pauses it: its own write of the file, while it holds the lock.
        const bool written =
            lock && write_file_atomic(projects / "Plant" / "ParGen.xml", "<Par_Gen>run</Par_Gen>");
        std::this_thread::sleep_for(milliseconds(200));
        return written;
    });
    ASSERT_TRUE(holding.paused());
    ParGenModel settings;
    settings.set_value("MQTT_Client_ID", "saved");
    std::future<bool> saved = std::async(
        std::launch::async, [&] { return settings.save(projects / "Plant" / "ParGen.xml").ok(); });
    // Had the save not waited, it would be done by now, and the run's rename would undo it.
    saved.wait_for(milliseconds(500));
    EXPECT_EQ(holding.finish(), 0);
    EXPECT_TRUE(saved.get());
    EXPECT_THAT(test::read_text(projects / "Plant" / "ParGen.xml"), testing::HasSubstr("saved"));
}

} // namespace
} // namespace corvane::core
