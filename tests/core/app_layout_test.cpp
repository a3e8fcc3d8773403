// The choice between the portable and the installed layout, and what the installed layout
// changes: languages from two folders, the user's first, and the updater job in the data folder.

#include "app/layout.h"
#include "core/shell/app_state.h"
#include "core/shell/language_list.h"
#include "core/text/language_file.h"
#include "core/update/update_job.h"
#include "test_project.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace corvane;
using corvane::test::TempDir;
using corvane::test::write_text;

TEST(AppLayout, PortableWhenWritableAndNotInstalled) {
    TempDir root;
    const fs::path prefix = root.path() / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "corvane" / "LANGUAGE");
    write_text(prefix / "libexec" / "corvane" / core::updater_file_name, "");
    const fs::path loose = root.path() / "loose";
    fs::create_directories(loose);
    const fs::path home = root.path() / "home";

    struct Case {
        const char* name;
        app::LayoutInputs in;
        core::AppFolders expected;
    };
    const Case cases[] = {
        {"writable folder: everything beside the program",
         {loose, true, home},
         {loose, loose, {}, loose / core::updater_file_name}},
        {"read-only folder: the user's data folder, the folder's languages listed too",
         {loose, false, home},
         {loose, home / app::user_data_folder, loose / "LANGUAGE",
          loose / core::updater_file_name}},
        {"installed under a prefix, even a writable one",
         {prefix / "bin", true, home},
         {prefix / "bin", home / app::user_data_folder, prefix / "share" / "corvane" / "LANGUAGE",
          prefix / "libexec" / "corvane" / core::updater_file_name}},
    };
    for (const Case& c : cases) {
        const core::AppFolders f = app::choose_folders(c.in);
        EXPECT_EQ(f.exe, c.expected.exe) << c.name;
        EXPECT_EQ(f.data, c.expected.data) << c.name;
        EXPECT_EQ(f.shipped_languages, c.expected.shipped_languages) << c.name;
        EXPECT_EQ(f.updater, c.expected.updater) << c.name;
    }
    EXPECT_TRUE(app::folder_writable(loose));
    EXPECT_TRUE(fs::is_empty(loose)) << "the probe file is removed";
}

// Only the temporary root exists beforehand, so each folder found afterwards was made by
// set_folders, missing parents included.
TEST(AppLayout, InstalledFoldersAreCreatedInTheDataFolder) {
    TempDir root;
    core::AppState state;
    core::set_folders(state, core::AppFolders{root / "bin", root / "home" / "corvane",
                                              root / "share", root / "bin" / "Ethernet_Update"});
    for (const char* name : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(fs::is_directory(root / "home" / "corvane" / name)) << name;
    // An installed program's folder may be read-only, so set_folders must not create anything
    // there.
    EXPECT_FALSE(fs::exists(root / "bin"));
    EXPECT_EQ(core::language_folders(state),
              (std::vector<fs::path>{root / "home" / "corvane" / "LANGUAGE", root / "share"}));
}

TEST(AppLayout, TheUsersLanguagesComeFirst) {
    TempDir root;
    const fs::path user = root / "user";
    const fs::path shipped = root / "shipped";
    write_text(shipped / "Italiano.lng", "STR0 = Inizio\n");
    write_text(shipped / "Italiano.bmp", "flag");
    write_text(shipped / "Deutsch.lng", "STR0 = Start\n");
    write_text(shipped / "DefaultFlag.bmp", "flag");
    write_text(user / "italiano.lng", "STR0 = Comincia\n");
    write_text(user / "Mine.lng", "STR0 = Go\n");
    const std::vector<fs::path> folders{user, shipped};

    // The user's file hides the shipped one of the same name, letter case aside.
    const std::vector<std::string> listed = core::Create_Lang_List(folders);
    // The order ignores letter case too: by byte value "Mine.lng" would come before
    // "italiano.lng", since 'M' is 77 and 'i' is 105. The entry that survives keeps the user's
    // spelling.
    EXPECT_EQ(listed, (std::vector<std::string>{"Deutsch.lng", "italiano.lng", "Mine.lng"}));

    // Pictures come from whichever folder holds them; the default from the shipped one.
    const core::LanguagePage page = core::Update_Lang_Page(listed, folders, 1);
    // Stops the test here on a wrong count, because the checks below index the entries.
    ASSERT_EQ(page.languages.size(), 3u);
    EXPECT_EQ(page.languages[0].picture, shipped / "DefaultFlag.bmp");
#ifdef _WIN32
    // File names ignore letter case there: "Italiano.bmp" is the picture of "italiano.lng".
    EXPECT_EQ(page.languages[1].picture, shipped / "italiano.bmp");
#else
    EXPECT_EQ(page.languages[1].picture, shipped / "DefaultFlag.bmp"); // no "italiano.bmp"
#endif
    // "Mine.lng" lies in the user's folder, which holds no pictures, so the search still ends at
    // the shipped default.
    EXPECT_EQ(page.languages[2].picture, shipped / "DefaultFlag.bmp");

    core::TextTable table;
    std::string name = "Deutsch";
    core::Init_Language(table, folders, name);
    // The user's folder has no "Deutsch.lng", so the text comes from the second folder.
    EXPECT_EQ(table[0], "Start");
    name = "italiano";
    core::Init_Language(table, folders, name);
    EXPECT_EQ(table[0], "Comincia");
    name = "Italiano";
    // Written only now because, where letter case counts, it is a second file beside
    // "italiano.lng" and would have changed the list checked above. Where case is ignored it
    // overwrites that file. Either way the user's "Mio" must win over the shipped "Inizio", whose
    // file name matches exactly as well.
    write_text(user / "Italiano.lng", "STR0 = Mio\n");
    core::Init_Language(table, folders, name);
    EXPECT_EQ(table[0], "Mio");
}

TEST(AppLayout, AJobAwayFromTheUpdaterIsNamedToIt) {
    const fs::path bin = fs::path("/opt/corvane/bin");
    // A job in the updater's own folder needs no argument; one anywhere else is passed as a single
    // argument, the full path of the job file. The paths here are only compared, so they need not
    // exist.
    EXPECT_TRUE(core::updater_arguments(bin, bin / core::updater_file_name).empty());
    const fs::path data = fs::path("/home/u/.local/share/corvane");
    EXPECT_EQ(core::updater_arguments(data, "/usr/libexec/corvane/Ethernet_Update"),
              (std::vector<std::string>{(data / core::update_job_file_name).string()}));
}
