// corvane-cli export and import, run as a separate program the way a user or a script runs it.

#include "cli_run.h"
#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvane::test::CliRun;
using corvane::test::quoted;
using corvane::test::read_text;
using corvane::test::run_cli;
using corvane::test::TempDir;
using corvane::test::write_text;
using testing::HasSubstr;

TEST(CliArchive, ExportsAProjectByNameAndImportsItUnderAnother) {
    TempDir dir;
    const fs::path projects = dir / "PROJECTS";
    write_text(projects / "Plant" / "ParGen.xml",
               "<Par_Gen><MQTT_Password>pw-123</MQTT_Password></Par_Gen>");
    write_text(projects / "Plant" / "DALI_Access.xml", "<DALI_Access/>");
    const std::string in = " --projects " + quoted(projects);
    const fs::path file = dir / "Plant.cvz";

    CliRun run = run_cli("export Plant " + quoted(file) + " --without-secrets" + in);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "The project Plant was exported to " + file.string() +
                           ". The passwords and keys were left out.\n");
    EXPECT_EQ(read_text(file).find("pw-123"), std::string::npos);

    // The name it was sent with is taken: the project exists.
    run = run_cli("import " + quoted(file) + in);
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err, HasSubstr("directory already exists"));
    EXPECT_THAT(run.err, HasSubstr("--replace"));

    run = run_cli("import " + quoted(file) + " Copy" + in);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(read_text(projects / "Copy" / "DALI_Access.xml"), "<DALI_Access/>");
    EXPECT_THAT(read_text(projects / "Copy" / "ParGen.xml"), HasSubstr("<MQTT_Password />"));

    run = run_cli("import " + quoted(file) + " plant --replace" + in);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(projects / "plant" / "ParGen.xml"));

    write_text(dir / "bad.cvz", "not an archive");
    run = run_cli("import " + quoted(dir / "bad.cvz") + in);
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err, HasSubstr("not a readable project archive"));
    EXPECT_EQ(run_cli("export Missing " + quoted(file) + in).code, 1);
    EXPECT_EQ(run_cli("import" + in).code, 2);
    EXPECT_EQ(run_cli("export Plant" + in).code, 2);
}

#ifndef _WIN32 // links need a privilege there
// What an export leaves out is said on standard error, one line each; the export is done.
TEST(CliArchive, ExportSaysWhatItLeftOut) {
    TempDir dir;
    const fs::path plant = dir / "PROJECTS" / "Plant";
    write_text(plant / "ParGen.xml", "<Par_Gen/>");
    const fs::path copy = plant / "history" / "2026-03-02T09-05-07Z_000001";
    write_text(copy / "MQTT_Set_Topic.xml", "<MQTT_Set_Topic/>");
    write_text(dir / "private.txt", "private-words");
    fs::create_symlink(dir / "private.txt", copy / "ParGen.xml");
    const fs::path file = dir / "Plant.cvz";

    const CliRun run = run_cli("export " + quoted(plant) + " " + quoted(file) +
                               " --with-history --without-secrets");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("was exported to"));
    EXPECT_EQ(run.err, "warning: Left out: history/2026-03-02T09-05-07Z_000001/ParGen.xml, a "
                       "link, which is never followed.\n");
    EXPECT_EQ(read_text(file).find("private-words"), std::string::npos);
    EXPECT_THAT(run_cli("export --help").out, HasSubstr("never followed"));
}
#endif

TEST(CliArchive, ReplaceKeepsTheFlashHistoryAndTheSecretsTheArchiveLacks) {
    TempDir dir;
    const fs::path projects = dir / "PROJECTS";
    const std::string in = " --projects " + quoted(projects);
    write_text(projects / "Sent" / "ParGen.xml",
               "<Par_Gen><MQTT_Username>new-user</MQTT_Username></Par_Gen>");
    const fs::path file = dir / "Sent.cvz";
    ASSERT_EQ(run_cli("export Sent " + quoted(file) + " --without-secrets" + in).code, 0);

    const fs::path plant = projects / "Plant";
    write_text(plant / "ParGen.xml", "<Par_Gen><MQTT_Password>pw-123</MQTT_Password></Par_Gen>");
    const fs::path copy = plant / "history" / "2026-03-02T09-05-07Z_000001";
    write_text(copy / "ParGen.xml", "<Par_Gen><MQTT_Password>pw-123</MQTT_Password></Par_Gen>");
    write_text(copy / "bin" / "bank1.bin", "flashed");
    write_text(plant / "bin" / "bank1.bin", "compiled");

    const CliRun run = run_cli("import " + quoted(file) + " Plant --replace" + in);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "The project Plant was imported from " + file.string() + " into " +
                           (projects / "Plant").string() +
                           ". Its flash history is kept (copies: 1). Its passwords and keys are "
                           "kept: MQTT password.\n");
    const std::string par_gen = read_text(plant / "ParGen.xml");
    EXPECT_THAT(par_gen, HasSubstr("<MQTT_Username>new-user</MQTT_Username>"));
    EXPECT_THAT(par_gen, HasSubstr("<MQTT_Password>pw-123</MQTT_Password>"));
    EXPECT_EQ(read_text(copy / "bin" / "bank1.bin"), "flashed");
    EXPECT_FALSE(fs::exists(plant / "bin" / "bank1.bin"));
}
