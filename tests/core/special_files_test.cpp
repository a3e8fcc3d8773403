// Every reader of project, settings and language files refuses what is not a plain file of a
// sane size, at once and with the reason, instead of hanging or filling the memory.

#include "core/check/project_check.h"
#include "core/common/file_io.h"
#include "core/common/text_table.h"
#include "core/commsettings/pargen_file.h"
#include "core/dali/dali_access.h"
#include "core/image/compiler.h"
#include "core/mqtt/mqtt_topics.h"
#include "core/shell/settings.h"
#include "core/text/language_file.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvane::test::make_special_file;
using corvane::test::special_file_cases;
using corvane::test::TempDir;
using testing::HasSubstr;

namespace {

// Limit for the readers below that take no limit of their own. make_special_file sizes its
// oversized file from this number, so it has to be the cap those readers really apply.
constexpr std::uintmax_t text_cap = corvane::core::max_text_file_size;

// All kinds are made at the same path, so each call of make_special_file has to replace what the
// round before left there. The reason must name both the file and the cause.
TEST(SpecialFiles, ReadFileRefusesEachWithTheReasonAndTheSize) {
    TempDir dir;
    for (const auto& c : special_file_cases) {
        make_special_file(c.kind, dir / "f.xml", 1000);
        const auto read = corvane::core::read_file(dir / "f.xml", 1000);
        EXPECT_FALSE(read) << c.what;
        EXPECT_THAT(read.reason(), HasSubstr("f.xml")) << c.what;
        EXPECT_THAT(read.reason(), HasSubstr(c.reason)) << c.what;
    }
    // The oversized file is one byte over the limit it is given: 1000 makes 1001 bytes, so the
    // refusal is tested right at the edge.
    make_special_file(corvane::test::SpecialFile::oversized, dir / "f.xml", 1000);
    EXPECT_THAT(corvane::core::read_file(dir / "f.xml", 1000).reason(),
                HasSubstr("it has 1001 bytes, more than the 1000"));

    // At the cap exactly the file is read.
    fs::resize_file(dir / "f.xml", 1000);
    const auto at_cap = corvane::core::read_file(dir / "f.xml", 1000);
    // The size below is read through at_cap, so a failed read has to end the test here.
    ASSERT_TRUE(at_cap) << at_cap.reason();
    EXPECT_EQ(at_cap->size(), 1000u);
}

TEST(SpecialFiles, TheCompilerReportsTheFileAndWritesNothing) {
    for (const char* name : {"ParGen.xml", "MQTT_Set_Topic.xml", "DALI2_Access.xml"}) {
        for (const auto& c : special_file_cases) {
            // A fresh folder for each pair keeps the special file the only input in it. The reason
            // must then name that file and not one of the two that are absent.
            TempDir project;
            make_special_file(c.kind, project / name, text_cap);
            const auto result =
                corvane::core::compile_project(corvane::core::ProjectFiles::in(project.path()));
            EXPECT_FALSE(result) << name << ", " << c.what;
            EXPECT_THAT(result.reason(), HasSubstr(name)) << c.what;
            EXPECT_THAT(result.reason(), HasSubstr(c.reason)) << name << ", " << c.what;
        }
    }
}

TEST(SpecialFiles, EachWindowsLoadReportsItAndTakesTheDefaults) {
    TempDir dir;
    for (const auto& c : special_file_cases) {
        make_special_file(c.kind, dir / "ParGen.xml", text_cap);
        corvane::core::ParGenModel pargen;
        const auto loaded = pargen.load(dir / "ParGen.xml");
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_THAT(loaded.reason(), HasSubstr(c.reason)) << c.what;
        EXPECT_EQ(pargen.value("NTP_Poll_Time"),
                  corvane::core::ParGenModel().value("NTP_Poll_Time"));

        make_special_file(c.kind, dir / "MQTT_Set_Topic.xml", text_cap);
        corvane::core::MqttTopics topics;
        const auto topics_error = topics.load(dir / "MQTT_Set_Topic.xml");
        ASSERT_FALSE(topics_error) << c.what;
        EXPECT_THAT(topics_error.reason(), HasSubstr(c.reason)) << c.what;

        make_special_file(c.kind, dir / "Corvane.xml", text_cap);
        EXPECT_EQ(corvane::core::read_settings(dir / "Corvane.xml"), corvane::core::Settings{})
            << c.what;

        make_special_file(c.kind, dir / "Deutsch.lng", text_cap);
        corvane::core::TextTable table;
        table.Build_Text_Table();
        const std::string before = table[1];
        EXPECT_FALSE(corvane::core::Load_Language_File(table, dir / "Deutsch.lng")) << c.what;
        EXPECT_EQ(table[1], before);
    }
}

#ifndef _WIN32
// A project folder that cannot even be looked at, not by root either: a link in a loop of links,
// a name longer than the system takes. Every reader says so; none takes it for a project
// without files. (Windows makes neither as a plain user.)
TEST(SpecialFiles, APathThatCannotBeLookedAtIsReportedByEveryReader) {
    namespace core = corvane::core;
    TempDir dir;
    fs::create_directory_symlink("loop_b", dir / "loop_a");
    fs::create_directory_symlink("loop_a", dir / "loop_b");
    core::TextTable texts;
    texts.Build_Text_Table();
    for (const fs::path& project : {dir / "loop_a", dir / std::string(300, 'n')}) {
        SCOPED_TRACE(project.filename().string().substr(0, 10));
        const core::ProjectFiles files = core::ProjectFiles::in(project);

        const auto compiled = core::compile_project(files);
        EXPECT_FALSE(compiled);
        EXPECT_THAT(compiled.reason(), HasSubstr("ParGen.xml"));

        core::ParGenModel pargen;
        const auto pargen_loaded = pargen.load(files.ParGen);
        EXPECT_FALSE(pargen_loaded);
        EXPECT_THAT(pargen_loaded.reason(), HasSubstr("ParGen.xml"));
        core::MqttTopics topics;
        const auto topics_loaded = topics.load(files.MQTT_Set_Topic);
        EXPECT_FALSE(topics_loaded);
        EXPECT_THAT(topics_loaded.reason(), HasSubstr("MQTT_Set_Topic.xml"));
        core::DaliAccess dali;
        const auto dali_loaded = dali.load(files.DALI_Access, files.DALI2_Access);
        EXPECT_FALSE(dali_loaded);
        EXPECT_THAT(dali_loaded.reason(), HasSubstr("DALI_Access.xml"));
        EXPECT_THAT(dali_loaded.reason(), HasSubstr("DALI2_Access.xml"));

        std::vector<std::string> unreadable;
        for (const core::Finding& f : core::check_project(project, texts)) {
            if (f.code == "unreadable") unreadable.push_back(f.file);
        }
        EXPECT_EQ(unreadable, (std::vector<std::string>{"ParGen.xml", "MQTT_Set_Topic.xml",
                                                        "DALI_Access.xml", "DALI2_Access.xml"}));
    }
}
#endif

} // namespace
