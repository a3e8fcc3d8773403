/*
 * Checks how a version reply is read and judged, and how language files are found and laid out in
 * pages. The language functions work on a real temporary directory: one turns it into a sorted
 * list of file names, the other takes such a list and a page number and looks up a picture for
 * each name.
 */
#include "core/shell/language_list.h"
#include "core/shell/version_check.h"

#include "test_project.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// The character before the separator and the three after it are joined: 1 and 306 give 1306. A
// reply is newer above 1305; -1 stands for a text that cannot be read.
TEST(VersionReply, ConvVersionAndTheNewerRule) {
    struct Case {
        const char* reply;
        int version;
        bool newer;
    };
    const Case cases[] = {
        {"VER. 1.306", 1306, true},
        {"VER. 1.305", 1305, false},
        {"VER. 1.304", 1304, false},
        {"ver. 2.000", 2000, true},
        {"VER. 1,306", 1306, true}, // the separator is not looked at
        {"VER. 1.3", -1, false},
        {"VER. 10.000", -1, false},
        {"VER. 1.30x", -1, false},
        {"VER. 0.000", 0, false},
        {"ver. 0.000", 0, false},
        {"", -1, false},
        {"VER.  1.306 \r\n", 1306, true},
        {" VER. 1.306", -1, true}, // the reply is trimmed before it is read, the bare text is not
        {"1.306", 1306, true},     // no blank: the whole text
        {"VER. 1\xC3\xA9"
         "306",
         1306, true}, // the skipped separator is one character, not one byte
        {"<html><head><title>404 Not Found</title></head></html>", -1, false},
        {"VER. -.999", -999, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Conv_Version(c.reply), c.version) << c.reply;
        EXPECT_EQ(newer_version_in_reply(c.reply), c.newer) << c.reply;
    }
    EXPECT_EQ(Conv_Version("1.305"), 1305);
}

// The ending must be .lng in small letters, so charlie.LNG is left out. A plain byte order would
// put Zulu before beta.
TEST(LanguageList, ListsPlainLanguageFilesSortedWithoutRegardToCase) {
    TempDir dir;
    for (const char* name : {"beta.lng", "Alpha.lng", "Zulu.lng", ".hidden.lng", "charlie.LNG",
                             "notes.txt", "Delta.lng.bak"})
        dir.write(name, "STR0 = x");
    // Has the right ending but is a directory, so it must not be listed.
    fs::create_directory(dir / "Folder.lng");
#ifndef _WIN32 // links need a privilege there
    fs::create_symlink(dir / "beta.lng", dir / "Link.lng");
#endif
    // Installed languages are read-only, and are listed.
    const fs::path read_only = dir.write("readonly.lng", "STR0 = x");
    fs::permissions(read_only,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Create_Lang_List(dir.path()),
              (std::vector<std::string>{"Alpha.lng", "beta.lng", "readonly.lng", "Zulu.lng"}));
    // A missing directory gives an empty list and no exception.
    EXPECT_TRUE(Create_Lang_List(dir / "missing").empty());
}

// Pages count from 1 and hold six languages, so seven names leave G alone on the second.
TEST(LanguageList, PagesAndPictures) {
    TempDir dir;
    const std::vector<std::string> seven = {"A.lng", "B.lng", "C.lng", "D.lng",
                                            "E.lng", "F.lng", "G.lng"};
    dir.write("B.bmp", "own");

    // Without a default picture only B has one.
    LanguagePage first = Update_Lang_Page(seven, dir.path(), 1);
    EXPECT_EQ(first.pages, 2);
    EXPECT_FALSE(first.prev_visible);
    EXPECT_TRUE(first.next_visible);
    ASSERT_EQ(first.languages.size(), 6u);
    EXPECT_EQ(first.languages[0].name, "A");
    EXPECT_EQ(first.languages[0].picture, std::nullopt);
    EXPECT_EQ(first.languages[1].picture, dir / "B.bmp");

    // Written only after the first page was made, which had to show A without a picture. G has
    // none of its own and now gets this one.
    dir.write("DefaultFlag.bmp", "default");
    const LanguagePage second = Update_Lang_Page(seven, dir.path(), 2);
    EXPECT_TRUE(second.prev_visible);
    EXPECT_FALSE(second.next_visible);
    ASSERT_EQ(second.languages.size(), 1u);
    EXPECT_EQ(second.languages[0].name, "G");
    EXPECT_EQ(second.languages[0].picture, dir / "DefaultFlag.bmp");

    EXPECT_EQ(language_page_count(0), 0);
    EXPECT_EQ(language_page_count(6), 1);
    EXPECT_EQ(language_page_count(7), 2);
}

} // namespace
} // namespace corvane::core
