// Ethernet_Update, the updater stand-in, run as the configurator runs it, on jobs the
// configurator writes and on jobs broken in one place each.

#include "core/common/path_util.h"
#include "core/image/compiler.h"
#include "core/update/update_job.h"

#include "run_command.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct UpdaterRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Passes the job's path as the single argument. The captured texts must be read before returning,
// because their folder goes away with capture.
UpdaterRun run_updater(const fs::path& job) {
    TempDir capture;
    UpdaterRun run;
    run.code =
        run_command(CORVANE_UPDATER_PATH, shell_quoted(job), capture / "out", capture / "err");
    run.out = read_text(capture / "out");
    run.err = read_text(capture / "err");
    return run;
}

// A configurator folder with a compiled new project, the firmware file and a job.
class UpdaterTest : public ::testing::Test {
protected:
    TempDir app;
    core::UpdateJob job;
    // Members are initialised in the order they are declared, so app has to stay above this one.
    fs::path job_file = app / core::update_job_file_name;

    void SetUp() override { prepare(); }
    // A fresh project, firmware file and job settings; the job itself is written by write_job.
    void prepare() {
        // Sets only the address and the paths. The option and read-back keep their values from one
        // call to the next, so a test sets those it depends on itself.
        job.IP_Address_Dev = "192.168.2.205";
        job.Path_Master = app / "MASTER";
        // Blanks and letters outside ASCII in the names the job carries.
        job.Path_Project = app / "PROJECTS" / core::path_from_utf8("Küche Süd");
        // Nothing here empties the folder: a repeated call works on top of what an earlier one
        // left.
        fs::create_directories(job.Path_Project);
        const core::CompileResult compiled =
            core::compile_project(core::ProjectFiles::in(job.Path_Project));
        // A failed assertion leaves only prepare(), not the test that called it. From SetUp() that
        // is enough, as GoogleTest then skips the test body.
        ASSERT_TRUE(compiled) << compiled.error;
        ASSERT_TRUE(core::write_bank_files(job.Path_Project, compiled.images));
        // These 14 characters are the "14 bytes" the printed plan must show.
        write_text(job.Path_Master / core::firmware_file_name, "firmware image");
    }
    // Writes the fields as they stand now, so option and read_back have to be set before the call.
    void write_job() { ASSERT_TRUE(core::Compile_XML_Parameter_New_Boot(job, app.path())); }
    fs::path bank(int n) const { return core::bank_path(job.Path_Project, n); }
};

// One compiled project serves all three cases; only the option, read-back and the job file change
// between them.
TEST_F(UpdaterTest, AcceptsEveryJobTheConfiguratorWritesAndPrintsThePlan) {
    struct Case {
        int option;
        bool read_back;
        std::vector<std::string> lines;
    };
    // The first case checks whole lines, the others only telling parts. Numbers follow the
    // operations present: with firmware bank 1 is step 2, without it step 1. Going to the
    // application is on only in the last step, which is step 4 in the full job and step 1 for
    // firmware alone.
    const Case cases[] = {
        {core::firmware_and_configuration,
         true,
         {"1. firmware: " + core::utf8_from_path(job.Path_Master / "Sim30512.sim") +
              " (14 bytes), start 0x8000, read-back on, go to application off",
          "2. bank 1: " + core::utf8_from_path(bank(1)) +
              " (2048 bytes), start 0x07000, read-back on, go to application off",
          "3. bank 2: " + core::utf8_from_path(bank(2)) +
              " (216 bytes), start 0x80000, read-back on, go to application off",
          "4. bank 3: " + core::utf8_from_path(bank(3)) +
              " (8358 bytes), start 0xA0000, read-back on, go to application on",
          "Job accepted: 4 operations."}},
        {core::firmware_only,
         false,
         {"1. firmware: ", "read-back off, go to application on", "Job accepted: 1 operation."}},
        {core::configuration_only,
         false,
         {"1. bank 1: ", "3. bank 3: ", "Job accepted: 3 operations."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        job.option = c.option;
        job.read_back = c.read_back;
        write_job();
        const UpdaterRun run = run_updater(job_file);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("Device 192.168.2.205: application port 10000"));
        for (const std::string& line : c.lines)
            EXPECT_THAT(run.out, HasSubstr(line));
        // An exact match, so the log may hold this run only: lines kept from the case before would
        // fail the second round.
        EXPECT_EQ(read_text(app / "Ethernet_Update.log"), run.out);
    }
}

// Each case starts from a good job, does one kind of damage and expects exit code 1, the reason
// among the errors and nothing on standard output.
TEST_F(UpdaterTest, RefusesABrokenJobWithTheReason) {
    // Turns a change to the XML tree into a step that loads the job file, changes it and saves it
    // when called, not when the table is built. The change is captured by copy because the
    // parameter is gone by then.
    const auto edit = [this](const std::function<void(pugi::xml_node)>& change) {
        return [this, change] {
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file(job_file.c_str()));
            change(doc.document_element());
            ASSERT_TRUE(doc.save_file(job_file.c_str()));
        };
    };
    // Counts from 1: n = 3 takes two steps from the first child, to bank 2. Past the end pugixml
    // gives an empty node, on which changes have no effect, so the job would stay whole and the
    // case would fail.
    const auto operation = [](pugi::xml_node root, int n) {
        pugi::xml_node op = root.child("Operations").first_child();
        for (int i = 1; i < n; ++i)
            op = op.next_sibling();
        return op;
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string reason;
    };
    // Firmware is operation 1, so bank n is operation n + 1 in the reasons. The wrong sizes are
    // near misses: 8357 is one byte short of 8358, and 218 leaves 2 when divided by 4.
    const Case cases[] = {
        {"missing bank file", [&] { fs::remove(bank(2)); },
         core::utf8_from_path(bank(2)) + " does not exist"},
        {"missing firmware", [&] { fs::remove(job.Path_Master / "Sim30512.sim"); },
         "Sim30512.sim does not exist"},
        {"bank 1 checksum",
         [&] {
             std::string bytes = read_text(bank(1));
             // Adding 1 always gives a different byte, and the size stays 2048, so the length
             // cannot give the damage away.
             bytes[0x100] = static_cast<char>(bytes[0x100] + 1);
             write_text(bank(1), bytes);
         },
         "operation 2: the checksum of bank 1 is wrong"},
        {"bank 3 size", [&] { write_text(bank(3), std::string(8357, '\0')); },
         "operation 4: bank 3 must be 8358 bytes"},
        {"bank 2 size", [&] { write_text(bank(2), std::string(218, '\0')); },
         "operation 3: bank 2 must be a multiple of 4 bytes"},
        {"bank set marked incomplete",
         [&] { write_text(bank(1).parent_path() / "SET_INCOMPLETE", ""); },
         "operation 2: the bank files in " + core::utf8_from_path(bank(1).parent_path()) +
             " may not belong together"},
        {"not XML", [&] { write_text(job_file, "<Ethernet_Update><Version>"); }, "line 1"},
        {"a step left out", edit([&](pugi::xml_node root) {
             // Operation 3 is bank 2, which leaves the three steps named in the reason.
             root.child("Operations").remove_child(operation(root, 3));
         }),
         "found: firmware, bank 1, bank 3"},
        {"go to application too early", edit([&](pugi::xml_node root) {
             // Three banks still follow the firmware, so its flag has to stay 0.
             operation(root, 1).child("Ope_GoToApp_After").text().set("1");
         }),
         "operation 1: <Ope_GoToApp_After> must be \"0\""},
        {"another protection code", edit([](pugi::xml_node root) {
             root.child("Protections").child("Protection").text().set("0xFFFF");
         }),
         "<Protection> must be \"" + std::string(core::protection_code()) + "\""},
        {"address out of range",
         edit([](pugi::xml_node root) { root.child("IP_Address_Dev").text().set("300.1.1.1"); }),
         "<IP_Address_Dev> must be a dotted IPv4 address"},
        {"relative file name", edit([&](pugi::xml_node root) {
             // Operation 2 is bank 1; the new name has no root, so it is not a full path.
             operation(root, 2).child("Ope_FileName").text().set("bin/bank1.bin");
         }),
         "operation 2: <Ope_FileName> must be a full path"},
        {"elements out of order", edit([](pugi::xml_node root) { root.remove_child("Version"); }),
         "expected <Version> but found <Title>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repairs what the case before broke, such as a removed bank file or a changed byte.
        prepare();
        // The cases address operations 1 to 4, which only the full job has.
        job.option = core::firmware_and_configuration;
        write_job();
        // Has to come after write_job(), which would otherwise overwrite an edited job file.
        c.damage();
        const UpdaterRun run = run_updater(job_file);
        // Exactly 1 tells a refusal from a run that did not end by itself, which gives -1.
        EXPECT_EQ(run.code, 1);
        EXPECT_THAT(run.err, HasSubstr("Job refused: "));
        EXPECT_THAT(run.err, HasSubstr(c.reason));
        // The plan must not appear, not even in part, before the refusal.
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
} // namespace corvane::test
