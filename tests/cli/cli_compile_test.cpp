// corvane-cli compile, run as a separate program the way a user or a script runs it.

#include "cli_run.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvane::test::CliRun;
using corvane::test::quoted;
using corvane::test::read_bytes;
using corvane::test::read_text;
using corvane::test::run_cli;
using corvane::test::TempDir;
using corvane::test::write_text;
using testing::HasSubstr;
using testing::Not;

namespace {

// One valid row in each list, with the attributes that the error cases below leave out one at a
// time.
const char* const good_topics =
    "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"t\" Retained=\"N\" QoS=\"1\" Mnemonic=\"m\"/>"
    "</MQTT_Publish><MQTT_Subscribe><row Topic=\"s\" QoS=\"0\"/></MQTT_Subscribe></MQTT_Set_Topic>";

// The row is enabled and of the kind Sensor, so the compiler reads its Function and NumBytes.
// Those are the attributes the error cases remove.
const char* const good_dali2 =
    "<DALI2_Access><DALI2_Functions_Rules><row Function=\"Toggle\"/></DALI2_Functions_Rules>"
    "<DALI2_SetAccess_Rules><row Enable=\"Y\" DeviceSensor=\"Sensor\" NumBytes=\"1\" "
    "Function=\"1 - t\" Position=\"2\"/></DALI2_SetAccess_Rules></DALI2_Access>";

} // namespace

// The project folder has no XML files at all, so the banks are built from the defaults and the
// result is the same on each run. That makes the exact checksum testable; it is printed in both
// notations, 0x0DDC being 3548.
TEST(CliCompile, WritesTheThreeBankFilesAndPrintsTheirSizesAndChecksum) {
    TempDir project;
    const CliRun run = run_cli("compile " + quoted(project.path()));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("bank1.bin: 2048 bytes, checksum 0x00000DDC (3548)"));
    EXPECT_THAT(run.out, HasSubstr("bank2.bin: 216 bytes"));
    EXPECT_THAT(run.out, HasSubstr("bank3.bin: 8358 bytes"));
    // The sizes are checked on disk as well, so that the printed numbers are shown to be those of
    // the files.
    EXPECT_EQ(read_bytes(project / "bin" / "bank1.bin").size(), 2048u);
    EXPECT_EQ(read_bytes(project / "bin" / "bank2.bin").size(), 216u);
    EXPECT_EQ(read_bytes(project / "bin" / "bank3.bin").size(), 8358u);
}

// Covers a missing project, one project too many, an unknown command and an unknown option. Code 2
// sets these apart from a compile that was started properly and failed, which gives 1.
TEST(CliCompile, WrongUsageExitsWithTwo) {
    for (const char* arguments :
         {"", "compile", "compile a b", "frobnicate", "compile --bogus ."}) {
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.code, 2) << arguments;
        EXPECT_FALSE(run.err.empty()) << arguments;
    }
}

// The call is correct in both halves and the folder is at fault, so the code is 1. The message
// must name the path that caused it.
TEST(CliCompile, AProjectThatCannotBeWrittenOrFoundExitsWithOne) {
    TempDir dir;
    CliRun run = run_cli("compile " + quoted(dir / "no-such-project"));
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err, HasSubstr("no-such-project"));

    // A file with the name bin stands where the output folder has to be created. The project
    // itself would compile, as an empty folder does, so the failure comes from writing.
    write_text(dir / "bin", "a file where the bin folder belongs");
    run = run_cli("compile " + quoted(dir.path()));
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err, HasSubstr("bin"));
}

// Every compile error leaves the bank files of the previous compile exactly as they were.
TEST(CliCompile, ACompileErrorNamesFileAndCauseAndKeepsThePreviousBankFiles) {
    const struct {
        const char* file;
        std::string content;
        const char* message;
    } cases[] = {
        {"ParGen.xml", "<Par_Gen>\n<a>1</b>\n</Par_Gen>", "ParGen.xml: line 2, column"},
        {"ParGen.xml", "", "ParGen.xml:"},
        {"MQTT_Set_Topic.xml", "<MQTT_Set_Topic>\n<MQTT_Publish>\n<row Topic=\"x></MQTT_Set_Topic>",
         "MQTT_Set_Topic.xml: line"},
        {"DALI_Access.xml", "<DALI_Access><DALI_ID_DEVICE_0>1</DALI_Access>",
         "DALI_Access.xml: line 1"},
        {"DALI2_Access.xml", std::string("\x00\x01\x02garbage", 10), "DALI2_Access.xml:"},
        {"MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Subscribe/></MQTT_Set_Topic>",
         "MQTT_Set_Topic.xml: the element MQTT_Publish is missing"},
        {"MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish/></MQTT_Set_Topic>",
         "MQTT_Set_Topic.xml: the element MQTT_Subscribe is missing"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish><row Retained=\"N\" QoS=\"1\" "
         "Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/></r>",
         "MQTT_Publish row 1: the required attribute Topic is missing"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish><row Topic=\"t\" QoS=\"1\" "
         "Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/></r>",
         "MQTT_Publish row 1: the required attribute Retained is missing"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish><row Topic=\"t\" Retained=\"N\" "
         "Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/></r>",
         "MQTT_Publish row 1: the required attribute QoS is missing"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish><row Topic=\"t\" Retained=\"N\" "
         "QoS=\"1\"/></MQTT_Publish><MQTT_Subscribe/></r>",
         "MQTT_Publish row 1: the required attribute Mnemonic is missing"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish><row Topic=\"t\" Retained=\"N\" QoS=\"1\" Mnemonic=\"\"/><row "
         "Topic=\"u\" "
         "Retained=\"N\" QoS=\"\" Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/></r>",
         "MQTT_Publish row 2: '' is not a valid integer value for QoS"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish><row Topic=\"t\" Retained=\"N\" QoS=\"1.0\" "
         "Mnemonic=\"\"/></MQTT_Publish>"
         "<MQTT_Subscribe/></r>",
         "'1.0' is not a valid integer value for QoS"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish/><MQTT_Subscribe><row QoS=\"1\"/></MQTT_Subscribe></r>",
         "MQTT_Subscribe row 1: the required attribute Topic is missing"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish/><MQTT_Subscribe><row Topic=\"s\"/></MQTT_Subscribe></r>",
         "MQTT_Subscribe row 1: the required attribute QoS is missing"},
        {"MQTT_Set_Topic.xml",
         "<r><MQTT_Publish/><MQTT_Subscribe><row Topic=\"s\" QoS=\"x\"/></MQTT_Subscribe></r>",
         "MQTT_Subscribe row 1: 'x' is not a valid integer value for QoS"},
        // The DALI-2 file is found by its root's name, whatever the sections under another.
        {"DALI2_Access.xml",
         "<dali2_access><DALI2_Functions_Rules/><DALI2_SetAccess_Rules/></dali2_access>",
         "DALI2_Access.xml: the root element is \"dali2_access\", not DALI2_Access"},
        {"DALI2_Access.xml", "<DALI2><DALI2_Functions_Rules/><DALI2_SetAccess_Rules/></DALI2>",
         "DALI2_Access.xml: the root element is \"DALI2\", not DALI2_Access"},
        {"DALI2_Access.xml", "<DALI_Access/>",
         "DALI2_Access.xml: the root element is \"DALI_Access\", not DALI2_Access"},
        {"DALI2_Access.xml", "<DALI2_Access><DALI2_Functions_Rules/></DALI2_Access>",
         "DALI2_Access.xml: the element DALI2_SetAccess_Rules is missing"},
        {"DALI2_Access.xml", "<DALI2_Access><DALI2_SetAccess_Rules/></DALI2_Access>",
         "DALI2_Access.xml: the element DALI2_Functions_Rules is missing"},
        {"DALI2_Access.xml",
         "<DALI2_Access><DALI2_Functions_Rules/><DALI2_SetAccess_Rules><row Enable=\"N\"/>"
         "<row Enable=\"Y\" DeviceSensor=\"Device\"/></DALI2_SetAccess_Rules></DALI2_Access>",
         "DALI2_SetAccess_Rules row 2: the required attribute Function is missing"},
        {"DALI2_Access.xml",
         "<DALI2_Access><DALI2_Functions_Rules/><DALI2_SetAccess_Rules><row Enable=\"Y\" "
         "DeviceSensor=\"Sensor\" Function=\"0 - None\"/></DALI2_SetAccess_Rules></DALI2_Access>",
         "DALI2_SetAccess_Rules row 1: the required attribute NumBytes is missing"},
    };
    for (const auto& c : cases) {
        TempDir project;
        write_text(project / "ParGen.xml",
                   "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL></Par_Gen>");
        write_text(project / "MQTT_Set_Topic.xml", good_topics);
        write_text(project / "DALI_Access.xml",
                   "<DALI_Access><DALI_ID_DEVICE_1>1</DALI_ID_DEVICE_1></DALI_Access>");
        write_text(project / "DALI2_Access.xml", good_dali2);
        ASSERT_EQ(run_cli("compile " + quoted(project.path())).code, 0);
        const auto bank1 = read_bytes(project / "bin" / "bank1.bin");
        const auto bank2 = read_bytes(project / "bin" / "bank2.bin");
        const auto bank3 = read_bytes(project / "bin" / "bank3.bin");

        write_text(project / c.file, c.content);
        const CliRun run = run_cli("compile " + quoted(project.path()));
        EXPECT_EQ(run.code, 1) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(read_bytes(project / "bin" / "bank1.bin"), bank1) << c.message;
        EXPECT_EQ(read_bytes(project / "bin" / "bank2.bin"), bank2) << c.message;
        EXPECT_EQ(read_bytes(project / "bin" / "bank3.bin"), bank3) << c.message;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(project / "bin"))
            ++files;
        EXPECT_EQ(files, 3u) << "a temporary file was left behind: " << c.message;
    }
}

// The printed table is a language file: loaded over the English texts it gives the table the
// command printed, translation included.
TEST(CliTexts, PrintsALanguageFileThatReproducesTheTable) {
    // The command gets this folder through --dir and finds the language file in its LANGUAGE
    // subfolder.
    TempDir app;
    fs::create_directory(app / "LANGUAGE");
    // Translates three of the texts and leaves the others out. The escapes are the UTF-8 bytes of
    // the pilcrow sign, which must come through to the output unchanged.
    write_text(app / "LANGUAGE" / "Deutsch.lng",
               "STR0 = Anfang\nSTR1 = \xC2\xB6 Schritt 1 \xC2\xB6\nSTR6 = Schritt 6\n");
    const CliRun run = run_cli("texts --language Deutsch --dir " + quoted(app.path()));
    ASSERT_EQ(run.code, 0) << run.err;
    // The line break before and after each text makes the match cover a whole line, so "STR1 = "
    // cannot be found inside another entry.
    EXPECT_THAT(run.out, HasSubstr("\nSTR0 = Anfang\n"));
    EXPECT_THAT(run.out, HasSubstr("\nSTR1 = \xC2\xB6 Schritt 1 \xC2\xB6\n"));
    EXPECT_THAT(run.out, HasSubstr("\nSTR6 = Schritt 6\n"));
    // STR18 is not in the German file, so its English text must be printed: a translation is laid
    // over the English table and does not replace it.
    EXPECT_THAT(run.out, HasSubstr("\nSTR18 = Error! Project not Valid\n"));
    // The space after the number matters. Without it the search would also find numbers that
    // merely begin with 7, such as STR70.
    EXPECT_THAT(run.out, Not(HasSubstr("STR7 ")));

    // An unknown language is not a failure: the code is 0 and the full English table is printed.
    // The notice goes to standard error, so standard output can still be saved as a language file.
    const CliRun missing = run_cli("texts --language Klingon --dir " + quoted(app.path()));
    EXPECT_EQ(missing.code, 0);
    EXPECT_THAT(missing.err, HasSubstr("English is printed"));
    EXPECT_THAT(missing.out, HasSubstr("\nSTR0 = Begin\n"));
}
