#include "core/common/result.h"
#include "core/common/text_table.h"
#include "core/mqtt/template_preview.h"
#include "core/shell/options.h"
#include "core/shell/shell.h"

#include "process_control.h"
#include "test_project.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// A shell started on a fresh data folder, with a settings file when one is given.
struct StartedShell {
    // Declared before the shell, so it is destroyed after it and the folder outlives the Shell
    // that works in it.
    TempDir dir;
    Shell shell;
    explicit StartedShell(std::string_view settings = {},
                          std::initializer_list<const char*> projects = {}) {
        // Settings and project folders must be in place before start, which reads the remembered
        // name and activates it only if its folder exists. With no settings given, no file is
        // written at all.
        if (!settings.empty()) test::write_text(dir / "Corvane.xml", settings);
        for (const char* name : projects)
            fs::create_directories(dir / "PROJECTS" / name);
        shell.start(portable_folders(dir.path()));
    }
};

TEST(Failure, MessageFillsTheMarksAndAppendsTheReason) {
    TextTable texts;
    texts.Build_Text_Table();
    // Both entries get a known wording here, so the expected messages do not depend on the
    // built-in texts.
    texts.set(4000, "Row %d: value %s, limit %d");
    texts.set(4001, "Cannot save: ");
    struct Case {
        Failure failure;
        const char* message;
    };
    // Values fill the marks from left to right, whether a mark is %d or %s, and surplus values are
    // dropped. The reason is appended as it is: the blank before it comes from text 4001. A
    // failure made by because has a reason only, until under gives it a text.
    const Case cases[] = {
        {Failure(4000, {"3", "x", "9"}), "Row 3: value x, limit 9"},
        {Failure(4000, {"3"}), "Row 3: value %s, limit %d"}, // marks beyond the values stay
        {Failure(4000, {"1", "2", "3", "4"}), "Row 1: value 2, limit 3"},
        {Failure(4001, {}, "f.xml: disk full"), "Cannot save: f.xml: disk full"},
        {Failure::because("bank3.bin: too short"), "bank3.bin: too short"},
        {Failure::because("f.xml: no room").under(4001), "Cannot save: f.xml: no room"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message_text(texts, c.failure), c.message);
    // A percent sign that starts no mark stays: only %d becomes 7, and the signs after 100 and at
    // the end remain.
    EXPECT_EQ(fill_marks("100% of %d%", {"7"}), "100% of 7%");
}

// An import that replaced the remembered project and died between its renames left the old
// project aside; the configurator puts it back at start, and opens it.
TEST(Shell, StartPutsBackAProjectAnImportLeftAside) {
    TempDir dir;
    test::write_text(dir / "Corvane.xml", "<Conf_Settings><lastproj><projectname>Hall"
                                          "</projectname></lastproj></Conf_Settings>");
    const std::string aside = ".Hall.replaced-" + std::to_string(test::ended_process_id()) + "-0";
    test::write_text(dir / "PROJECTS" / aside / "ParGen.xml", "<Par_Gen/>");
    Shell shell;
    shell.start(portable_folders(dir.path()));
    EXPECT_TRUE(shell.state().project_active());
    EXPECT_EQ(test::read_text(dir / "PROJECTS" / "Hall" / "ParGen.xml"), "<Par_Gen/>");
    EXPECT_EQ(test::names_in_projects(dir / "PROJECTS"), std::vector<std::string>{"Hall"});
}

TEST(Shell, StartTakesTheRememberedProjectOnlyWhenItsFolderIsThere) {
    const char* remembered = "<Conf_Settings><lastproj><projectname>Hall</projectname>"
                             "</lastproj></Conf_Settings>";
    StartedShell with(remembered, {"Hall"});
    EXPECT_TRUE(with.shell.state().project_active());
    EXPECT_EQ(with.shell.state().Path_Project, with.dir / "PROJECTS" / "Hall");
    EXPECT_EQ(with.shell.state().files.File_ParGen, with.dir / "PROJECTS" / "Hall" / "ParGen.xml");
    EXPECT_TRUE(with.shell.project_step_allowed());

    // The same settings as above but without the Hall folder, so the missing folder is the only
    // difference.
    StartedShell gone(remembered);
    EXPECT_FALSE(gone.shell.state().project_active());
    EXPECT_EQ(gone.shell.state().Name_Project, "Hall"); // kept, to be remembered again
    const Result<> refused = gone.shell.project_step_allowed();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().text, 18);
    for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(fs::is_directory(gone.dir / folder)) << folder;
}

TEST(Shell, CreateActivatesAndARefusedNameLeavesTheActiveProject) {
    StartedShell s({}, {"Plant"});
    s.shell.open_project("Plant");
    // Creating activates the new project on success, so Name_Project staying Plant shows that a
    // refusal changes nothing in the state.
    const Result<> taken = s.shell.create_project("PLANT");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.failure().text, 106);
    EXPECT_EQ(s.shell.state().Name_Project, "Plant");

    ASSERT_TRUE(s.shell.create_project("Hall 2"));
    EXPECT_EQ(s.shell.state().Name_Project, "Hall 2");
    EXPECT_EQ(s.shell.state().Path_Project, s.dir / "PROJECTS" / "Hall 2");
    EXPECT_TRUE(fs::is_directory(s.dir / "PROJECTS" / "Hall 2" / "bin"));
}

TEST(Shell, OpenListPreselectsTheActiveProjectElseTheFirst) {
    StartedShell s({}, {"beta", "Alpha", "gamma"});
    Shell::ProjectList list = s.shell.project_list();
    EXPECT_EQ(list.names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // No project is active yet, so the first name is selected.
    EXPECT_EQ(list.selected, 0);
    s.shell.open_project("gamma");
    EXPECT_EQ(s.shell.project_list().selected, 2);
    EXPECT_EQ(s.shell.preselected_project({"x", "GAMMA"}), 1); // letter case aside
    // An empty list has no first entry to fall back on and gives -1, which must not be used as an
    // index.
    EXPECT_EQ(s.shell.preselected_project({}), -1);
}

TEST(Shell, SettingsAndBankFailuresComeUnderTheirTexts) {
    StartedShell s;
    fs::create_directory(s.dir / "Corvane.xml"); // a folder where the file goes
    const Result<> saved = s.shell.save_settings();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.failure().text, 29);
    EXPECT_NE(saved.reason().find("Corvane.xml"), std::string::npos) << saved.reason();

    ASSERT_TRUE(s.shell.create_project("Hall"));
    // A new project holds only its bin folder, so the build has to succeed without a ParGen.xml.
    ASSERT_TRUE(s.shell.build_bank_files());
    for (const char* bank : {"bank1.bin", "bank2.bin", "bank3.bin"})
        EXPECT_TRUE(fs::is_regular_file(s.dir / "PROJECTS" / "Hall" / "bin" / bank)) << bank;

    // The element is never closed: a file that is there but cannot be parsed fails the build,
    // where a missing one did not.
    test::write_text(s.shell.state().files.File_ParGen, "<ParGen>");
    const Result<> broken = s.shell.build_bank_files();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.failure().text, 28);
    EXPECT_NE(broken.reason().find("ParGen.xml"), std::string::npos) << broken.reason();
}

TEST(Options, OkKeepsTheChoicesAndTheCheckBoxRule) {
    StartedShell s;
    OptionChoices chosen{.Language_Name = "Deutsch",
                         .enable_internet = true,
                         .enable_update = true,
                         .Double_Click_Auto_Size = true};
    s.shell.apply_options(chosen);
    EXPECT_EQ(s.shell.options(), chosen);
    EXPECT_TRUE(s.shell.version_timer_wanted());
    // OK keeps only what the dialog shows: the project and the device address stay.
    chosen.enable_internet = false;
    chosen.Name_Project = "Hall";
    chosen.Last_IP_Address = "10.0.0.7";
    s.shell.apply_options(chosen);
    EXPECT_EQ(s.shell.state().Name_Project, "");
    EXPECT_EQ(s.shell.state().Last_IP_Address, "192.168.2.205");
    EXPECT_FALSE(s.shell.state().enable_internet);
    EXPECT_FALSE(s.shell.version_timer_wanted()); // the kept tick needs the connection

    struct Case {
        bool internet, update, running, box, button;
    };
    const Case cases[] = {
        {false, true, false, false, false},
        {true, false, false, true, false},
        {true, true, false, true, true},
        {true, true, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_box_enabled(c.internet), c.box);
        EXPECT_EQ(check_button_enabled(c.internet, c.update, c.running), c.button);
    }
}

TEST(Options, LanguagePagerStepsWithinThePagesAndNamesTheSlots) {
    TempDir dir;
    // Seven languages at six slots a page give two pages, with g alone on the second. Empty files
    // will do, as the listing takes the names from the file names.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
        test::write_text(dir / (std::string(name) + ".lng"), "");
    TextTable texts;
    texts.Build_Text_Table();
    LanguagePager pager;
    // Before anything is listed the caption already reads page 1 of 1, not 0.
    EXPECT_EQ(pager.page_caption(texts), texts[305] + "1" + texts[306] + "1");
    pager.list({dir.path()});
    EXPECT_EQ(pager.pages(), 2);
    // Stepping back from the first page stays there; likewise the second of the two next calls
    // below stays on page 2.
    pager.previous();
    EXPECT_EQ(pager.page(), 1);
    EXPECT_EQ(pager.language_in_slot(6), "f");
    pager.next();
    pager.next();
    EXPECT_EQ(pager.page(), 2);
    EXPECT_EQ(pager.page_caption(texts), texts[305] + "2" + texts[306] + "2");
    // Slots count from 1 on each page, so slot 1 of page 2 is the seventh language. Slot 0 and
    // slots past the last language hold nothing.
    EXPECT_EQ(pager.language_in_slot(1), "g");
    EXPECT_EQ(pager.language_in_slot(2), std::nullopt);
    EXPECT_EQ(pager.language_in_slot(0), std::nullopt);
    EXPECT_EQ(pager.current().languages.size(), 1u);
    pager.list({dir.path()}); // a new listing starts on the first page
    EXPECT_EQ(pager.page(), 1);
}

TEST(TemplateLines, StoredWithCrLfAndReadFromAnyLineEnd) {
    // CR LF goes between lines and not after the last, so a text ends in CR LF only when its last
    // line is empty.
    EXPECT_EQ(stored_template({"{", "\"a\": 1", "}"}), "{\r\n\"a\": 1\r\n}");
    EXPECT_EQ(stored_template({""}), "");
    EXPECT_EQ(stored_template({"x", ""}), "x\r\n");
    EXPECT_EQ(template_lines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(template_lines("a\r\n"), (std::vector<std::string>{"a", ""}));
    // LF followed by CR is two line ends, unlike CR LF, and two ends separate three empty lines.
    EXPECT_EQ(template_lines("\n\r"), (std::vector<std::string>{"", "", ""}));
    // The result has at least one line even for an empty text, which mirrors storing a single
    // empty line as an empty text.
    EXPECT_EQ(template_lines(""), (std::vector<std::string>{""}));
}

} // namespace
} // namespace corvane::core
