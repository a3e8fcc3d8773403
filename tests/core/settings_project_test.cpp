#include "core/common/path_util.h"
#include "core/common/project_name.h"
#include "core/common/text_table.h"
#include "core/common/unicode_normalization.h"
#include "core/shell/app_state.h"
#include "core/shell/project.h"
#include "core/shell/settings.h"

#include "test_project.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(Settings, DefaultsAndTheFlagRule) {
    TempDir dir;
    const Settings defaults;
    EXPECT_EQ(read_settings(dir / "Corvane.xml"), defaults);
    EXPECT_EQ(defaults.Last_IP_Address, "192.168.2.205");
    EXPECT_EQ(defaults.Language_Name, "English");

    struct Case {
        const char* xml;
        Settings expected;
    };
    Settings only_internet;
    only_internet.enable_internet = true;
    Settings empties;
    empties.Name_Project = "";
    empties.Last_IP_Address = "";
    Settings other_root;
    other_root.Name_Project = "Plant";
    other_root.Double_Click_Auto_Size = true;
    Settings blanks_kept;
    blanks_kept.Name_Project = "  Plant ";
    Settings plant;
    plant.Name_Project = "Plant";
    const Case cases[] = {
        {"<Conf_Settings/>", defaults},
        {"not xml at all <", defaults},
        {"", defaults},
        {"<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
         "<enable_update>0</enable_update><enable_jump_field_tables>true</enable_jump_field_tables>"
         "<Double_Click_Auto_Size> 1 </Double_Click_Auto_Size></lastinternet></Conf_Settings>",
         only_internet},
        {"<Conf_Settings><lastinternet><enable_internet>01</enable_internet></lastinternet>"
         "<lastinternet><enable_update>1</enable_update></lastinternet></Conf_Settings>",
         defaults},
        {"<Conf_Settings><lastproj><projectname></projectname></lastproj>"
         "<lastipadd><ipaddress/></lastipadd></Conf_Settings>",
         empties},
        {"<?xml version=\"1.0\"?><!-- x --><Other><lastproj><projectname>Plant</projectname>"
         "<projectname>Second</projectname></lastproj><lastinternet>"
         "<Double_Click_Auto_Size>1</Double_Click_Auto_Size><double_click_auto_size>0"
         "</double_click_auto_size></lastinternet></Other>",
         other_root},
        {"<Conf_Settings><lastproj><projectname>  Plant </projectname></lastproj></Conf_Settings>",
         blanks_kept},
        // Found by its place, whatever its name, even one in other letters.
        {"<conf_settings><lastproj><projectname>Plant</projectname></lastproj></conf_settings>",
         plant},
    };
    for (const Case& c : cases) {
        const fs::path file = dir.write("Corvane.xml", c.xml);
        EXPECT_EQ(read_settings(file), c.expected) << c.xml;
    }
}

TEST(Settings, WrittenShapeAndRoundTrip) {
    Settings s;
    s.Name_Project = "Plant & <Hall> \"A\"\r\nB\r";
    s.Last_IP_Address = "10.0.0.7";
    s.Language_Name = "Italiano";
    s.enable_update = true;
    s.enable_jump_field_tables = true;
    EXPECT_EQ(settings_xml(Settings{.Name_Project = "P"}),
              "<Conf_Settings>\n"
              "  <lastproj>\n    <projectname>P</projectname>\n  </lastproj>\n"
              "  <lastipadd>\n    <ipaddress>192.168.2.205</ipaddress>\n  </lastipadd>\n"
              "  <lastlang>\n    <language>English</language>\n  </lastlang>\n"
              "  <lastinternet>\n    <enable_internet>0</enable_internet>\n"
              "    <enable_update>0</enable_update>\n"
              "    <enable_jump_field_tables>0</enable_jump_field_tables>\n"
              "    <Double_Click_Auto_Size>0</Double_Click_Auto_Size>\n  </lastinternet>\n"
              "</Conf_Settings>\n");
    TempDir dir;
    ASSERT_TRUE(write_settings(dir / "Corvane.xml", s));
    EXPECT_EQ(read_settings(dir / "Corvane.xml"), s);
    // Empty values are still written, and read back empty rather than as defaults.
    const Settings empty{.Name_Project = "", .Last_IP_Address = "", .Language_Name = ""};
    ASSERT_TRUE(write_settings(dir / "Corvane.xml", empty));
    EXPECT_EQ(read_settings(dir / "Corvane.xml"), empty);
    // A control character cannot be kept in XML: it is dropped, and the file stays readable.
    ASSERT_TRUE(write_settings(dir / "Corvane.xml", Settings{.Name_Project = "Pl\x01"
                                                                             "an\x1F"
                                                                             "t"}));
    EXPECT_EQ(read_settings(dir / "Corvane.xml").Name_Project, "Plant");
}

// The stored files were written by the program before its settings were declared in a table:
// every setting away from its default, and every text empty.
const fs::path stored_settings = fs::path(CORVANE_TEST_DATA) / "settings";

Settings every_setting_changed() {
    Settings s;
    s.Name_Project = "Hall & <3> \"A\" 'b'\r\nNord \xC3\xBC  ";
    s.Last_IP_Address = "10.0.0.7";
    s.Language_Name = "Italiano";
    s.enable_internet = true;
    s.enable_update = true;
    s.enable_jump_field_tables = true;
    s.Double_Click_Auto_Size = true;
    return s;
}

TEST(Settings, StoredFilesReadAndWriteTheSame) {
    struct Case {
        const char* file;
        Settings settings;
    };
    const Case cases[] = {
        {"Corvane.xml", every_setting_changed()},
        {"empty_values.xml",
         Settings{.Name_Project = "", .Last_IP_Address = "", .Language_Name = ""}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path stored = stored_settings / c.file;
        EXPECT_EQ(read_settings(stored), c.settings) << c.file;
        EXPECT_EQ(settings_xml(c.settings), test::read_text(stored)) << c.file;
        ASSERT_TRUE(write_settings(dir / "Corvane.xml", c.settings));
        EXPECT_EQ(test::read_bytes(dir / "Corvane.xml"), test::read_bytes(stored)) << c.file;
    }
}

// Each setting of the table alone away from its default: written, it changes the file, and
// read back it is the only value away from its default. A setting added to the table without a
// changed value in every_setting_changed fails here, and then against the stored file.
TEST(Settings, EachSettingOfTheTableRoundTripsAlone) {
    const Settings defaults;
    const Settings changed = every_setting_changed();
    const std::string defaults_text = settings_xml(defaults);
    TempDir dir;
    for_each_setting([&](const auto& setting) {
        const std::string name = std::string(setting.group) + "/" + setting.element;
        ASSERT_NE(changed.*setting.member, defaults.*setting.member) << name;
        Settings one;
        one.*setting.member = changed.*setting.member;
        EXPECT_NE(settings_xml(one), defaults_text) << name;
        ASSERT_TRUE(write_settings(dir / "Corvane.xml", one)) << name;
        EXPECT_EQ(read_settings(dir / "Corvane.xml"), one) << name;
    });
}

TEST(Projects, CreateRefusesBadNamesAndCreatesNothing) {
    TempDir dir;
    fs::create_directory(dir / "Plant");
    fs::create_directory(dir.path() / fs::path(u8"über"));
    test::write_text(dir / "notes", "x");
    struct Case {
        std::string name;
        int error_text;
    };
    const Case cases[] = {
        {"", 107},
        {"   ", 105},
        {"Plant", 106},
        {"PLANT", 106},
        {"plant", 106},
        {"..", 105},
        {".", 105},
        {"../outside", 105},
        {"a/b", 105},
        {"a\\b", 105},
        {"/tmp/abs", 105},
        {std::string("nul\0x", 5), 105},
        {"notes", 105},
        // Names Windows cannot hold: the project could not be copied to such a machine.
        {"Plant2 ", 105},
        {"Plant2.", 105},
        {"a<b", 105},
        {"a>b", 105},
        {"a:b", 105},
        {"a\"b", 105},
        {"a|b", 105},
        {"a?b", 105},
        {"a*b", 105},
        {"tab\there", 105},
        {"CON", 105},
        {"con", 105},
        {"Nul.txt", 105},
        {"aux .x", 105},
        {"COM1", 105},
        {"lpt9.tar.gz", 105},
        {"PRN", 105},
        // Different in case beyond ASCII is still the same folder.
        {"ÜBER", 106},
    };
    for (const Case& c : cases) {
        const Result<fs::path> created = create_project(dir.path(), c.name);
        ASSERT_FALSE(created) << c.name;
        EXPECT_EQ(created.failure().text, c.error_text) << c.name;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // The lock file came with the first name that was checked against the folder.
    EXPECT_EQ(left, (std::vector<std::string>{".projects.lock", "Plant", "notes", "über"}));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "outside"));
}

// A refused name comes with the rule it breaks, after text 105, and what in it breaks the rule
// when that cannot be seen or is easily missed.
TEST(Projects, ARefusedNameSaysWhichRuleItBreaks) {
    struct Case {
        std::string name;
        int rule;
        std::string what;
    };
    const Case cases[] = {
        // Hidden folders: never listed, and the projects folder's hidden names are the program's.
        {".Plant", 5071, ""},
        {".Plant.import-999999-0", 5071, ""},
        {".", 5071, ""},
        {"..", 5071, ""},
        {"../outside", 5071, ""},
        // Characters that show nothing, so that two names that look the same differ.
        {"\xEF\xBB\xBFPlant", 5072, "U+FEFF"},
        {"Pl\u200Bant", 5072, "U+200B"},
        {"Pl\u200Cant", 5072, "U+200C"},
        {"Pl\u200Dant", 5072, "U+200D"},
        {"Pl\u2060ant", 5072, "U+2060"},
        {"Plant\u200E", 5072, "U+200E"},
        {"Plant\u200F", 5072, "U+200F"},
        {"\u202APlant", 5072, "U+202A"},
        {"\u202EtnalP", 5072, "U+202E"},
        {"\u2066Plant", 5072, "U+2066"},
        {"Plant\u2069", 5072, "U+2069"},
        {"Pl\u00ADant", 5072, "U+00AD"},
        {"tab\there", 5072, "U+0009"},
        {std::string("nul\0x", 5), 5072, "U+0000"},
        {"del\x7F", 5072, "U+007F"},
        {"next\u0085line", 5072, "U+0085"},
        {"c1\u009F", 5072, "U+009F"},
        // Bytes that are no text: a Latin-1 name from a terminal, an overlong form, a surrogate.
        {"Caf\xE9", 5076, ""},
        {"\xC0\xAE", 5076, ""},
        {"\xED\xA0\x80", 5076, ""},
        // What Windows does not take.
        {"a<b", 5073, "<"},
        {"a/b", 5073, "/"},
        {"a\\b", 5073, "\\"},
        {"C:x", 5073, ":"},
        {"a?b", 5073, "?"},
        {"Plant ", 5074, ""},
        {"Plant.", 5074, ""},
        {"   ", 5074, ""},
        {"CON", 5075, "CON"},
        {"lpt9.tar.gz", 5075, "lpt9"},
        {"aux .x", 5075, "aux"},
    };
    for (const Case& c : cases) {
        const Result<> checked = check_project_name(c.name);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.failure(), Failure(105, {}, c.what).with_detail(c.rule)) << c.name;
    }
    // Letters with marks, typed either way, and blanks and dots inside are names like any.
    for (const char* name : {"Plant", " Hall 3", "a.b", "Caf\u00E9", "Cafe\u0301", "\u65E5\u672C"})
        EXPECT_TRUE(check_project_name(name)) << name;

    TextTable texts;
    texts.Build_Text_Table();
    EXPECT_EQ(message_text(texts, check_project_name("Pl\u200Bant").failure()),
              "Error! Name project is not valid: it holds a character that cannot be seen: U+200B");
    EXPECT_EQ(message_text(texts, check_project_name(".Plant").failure()),
              "Error! Name project is not valid: it starts with a dot, and a folder whose name "
              "starts with a dot is hidden, so the configuration would never be listed");
}

// What reads the same is one name: a letter with its mark typed as one character or as two,
// marks in either order, other letter case.
TEST(Projects, NamesThatReadTheSameAreTheSameProject) {
    struct Form {
        const char* typed;
        const char* composed;
    };
    const Form forms[] = {
        {"Cafe\u0301", "Caf\u00E9"},
        {"A\u030Angstro\u0308m", "\u00C5ngstr\u00F6m"},
        {"\u212Bngstr\u00F6m", "\u00C5ngstr\u00F6m"}, // the Angstrom sign is the letter
        {"Vie\u0323\u0302t", "Vi\u1EC7t"},
        {"Vie\u0302\u0323t", "Vi\u1EC7t"},
        {"\u1EA1\u0306", "\u1EB7"},        // a mark added to a composed letter
        {"\u1112\u1161\u11AB", "\uD55C"},  // a Hangul syllable from its letters
        {"a\u0301\u0301", "\u00E1\u0301"}, // only one of two marks composes
        {"e\u0301\u0327", "\u0229\u0301"}, // the mark below goes first
        {"Plant", "Plant"},
        {"\xC3", "\xC3"}, // bytes that are no text stay as they are
    };
    for (const Form& f : forms)
        EXPECT_EQ(to_nfc(f.typed), f.composed) << f.typed;

    TempDir dir;
    // Made from UTF-8: on Windows a path of narrow text reads it in the ANSI code page.
    fs::create_directory(dir.path() / path_from_utf8("Caf\u00E9"));
    fs::create_directory(dir.path() / path_from_utf8("Vi\u1EC7t Nam"));
    for (const char* twin : {"Cafe\u0301", "CAFE\u0301", "CAF\u00C9", "Vie\u0302\u0323t nam"}) {
        const Result<fs::path> created = create_project(dir.path(), twin);
        ASSERT_FALSE(created) << twin;
        EXPECT_EQ(created.failure().text, 106) << twin;
    }
    EXPECT_FALSE(same_project_name("Cafe", "Caf\u00E9"));
    EXPECT_EQ(test::names_in_projects(dir.path()),
              (std::vector<std::string>{"Caf\u00E9", "Vi\u1EC7t Nam"}));
}

// A folder the system does not make is refused with the system's reason.
TEST(Projects, TheSystemsRefusalIsShown) {
    TempDir dir;
    test::write_text(dir / "notes", "x");
    const std::string too_long(300, 'n');
    for (const std::string& name : {std::string("notes"), too_long}) {
        const Result<fs::path> created = create_project(dir.path(), name);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.failure().text, 105);
        EXPECT_EQ(created.failure().detail, 5077);
        EXPECT_FALSE(created.reason().empty());
    }
}

TEST(Projects, CreateMakesFolderAndBinOnly) {
    TempDir dir;
    // A blank at the start of a name is allowed and kept, unlike one at the end.
    const auto r = create_project(dir.path(), " Hall 3");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, dir / " Hall 3");
    EXPECT_TRUE(fs::is_directory(*r / "bin"));
    // The distance from the first entry to the end iterator is the number of entries: bin and
    // nothing else, so no project file is written at creation.
    EXPECT_EQ(std::distance(fs::directory_iterator(*r), fs::directory_iterator()), 1);
}

TEST(Projects, ListingAndSearch) {
    TempDir dir;
    EXPECT_TRUE(Load_Existing_Configuration(dir.path()).empty());
    EXPECT_TRUE(Load_Existing_Configuration(dir / "missing").empty());
    for (const char* name : {"beta", "Alpha", "PLANT", ".hidden"})
        fs::create_directory(dir / name);
    test::write_text(dir / "file.xml", "x");
    const auto names = Load_Existing_Configuration(dir.path());
    // The order ignores letter case: a plain byte order would put PLANT before beta. The hidden
    // folder and the file are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "PLANT"}));
    // The result is an index into the given list, found without regard to case, or -1 when nothing
    // matches.
    EXPECT_EQ(Search_Open_Conf(names, "Plant"), 2);
    // Folders made elsewhere with names Windows would refuse are still listed and found.
#ifndef _WIN32 // where Windows refuses them
    fs::create_directory(dir / "Über ");
    fs::create_directory(dir / "CON");
    const auto more = Load_Existing_Configuration(dir.path());
    EXPECT_EQ(more, (std::vector<std::string>{"Alpha", "beta", "CON", "PLANT", "Über "}));
    // Case is ignored for Ü as well, but the blank at the end counts: without it the next search
    // finds nothing.
    EXPECT_EQ(Search_Open_Conf(more, "üBER "), 4);
    EXPECT_EQ(Search_Open_Conf(more, "über"), -1);
#endif
    EXPECT_EQ(Search_Open_Conf(names, "gamma"), -1);
    EXPECT_EQ(Search_Open_Conf(names, ""), -1);
}

TEST(Projects, SetFilesAndTheRememberedProject) {
    TempDir dir;
    AppState state;
    // Must come first: it sets Path_Projects, which the next steps build on, and creates the three
    // folders.
    set_folders(state, dir.path());
    for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(fs::is_directory(dir / folder));
    fs::create_directory(state.Path_Projects / "Plant");

    state.Name_Project = "Plant";
    activate_remembered_project(state);
    EXPECT_EQ(state.Path_Project, state.Path_Projects / "Plant");
    // None of these files exists yet; the paths follow from the project folder alone.
    EXPECT_EQ(state.files.File_ParGen, state.Path_Projects / "Plant" / "ParGen.xml");
    EXPECT_EQ(state.files.File_DALI2_Access, state.Path_Projects / "Plant" / "DALI2_Access.xml");
    EXPECT_EQ(state.files.other_models.size(), 21u);

    // A deleted folder, or a remembered name that would lead out of the projects folder,
    // leaves no project active but keeps the name.
    for (const char* name : {"Gone", "..", "../PROJECTS/Plant"}) {
        // On the first pass Plant is still active, so the checks also show that a refused name
        // clears the old project and its file paths. "../PROJECTS/Plant" leads to a folder that
        // exists, so existence alone is not enough to activate a name.
        state.Name_Project = name;
        activate_remembered_project(state);
        EXPECT_FALSE(state.project_active()) << name;
        EXPECT_EQ(state.Name_Project, name);
        EXPECT_TRUE(state.files.File_ParGen.empty());
    }
}

} // namespace
} // namespace corvane::core
