#include "core/common/builtin_texts.h"
#include "core/common/text_encoding.h"
#include "core/text/language_file.h"
#include "core/text/language_writer.h"

#include "test_project.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using test::TempDir;

// The entry need not be the number in the line: for a refused number it is a neighbour that must
// stay untouched. An empty expected text differs from nullptr, as it means the line has blanked
// the entry.
struct LineCase {
    std::string line;
    int entry;            // entry to look at
    const char* expected; // its text afterwards; nullptr: unchanged (built-in)
};

// Each case runs as a test of its own on a fresh table, so no line can influence another.
class LanguageLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LanguageLineTest, AppliesOneLine) {
    const LineCase& c = GetParam();
    TextTable table;
    table.Build_Text_Table();
    apply_language_text(table, c.line);
    if (c.expected)
        EXPECT_EQ(table[c.entry], c.expected) << c.line;
    else
        EXPECT_EQ(table[c.entry], builtin_text(c.entry)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LanguageLineTest,
    ::testing::Values(LineCase{"STR9 = \xC2\xB6None Configuration Opened \xC2\xB6", 9,
                               "None Configuration Opened "},
                      LineCase{"STR9 = \xC2\xB6  Opened", 9, "  Opened"},
                      LineCase{"STR5 = a \xC2\xB6 b", 5, "a "}, LineCase{"STR5 = \xC2\xB6", 5, ""},
                      LineCase{"STR5 = Yes /#/ comment", 5, "Yes"},
                      LineCase{"STR5 = /#/ comment", 5, nullptr}, LineCase{"STR5 = ", 5, nullptr},
                      LineCase{"STR5 = a=b", 5, "a=b"}, LineCase{"STR18=x", 1, "x"},
                      LineCase{"STR18=x", 18, nullptr}, LineCase{"STR5=x", 5, nullptr},
                      LineCase{"str5 = x", 5, nullptr}, LineCase{"STR-1 = x", 0, nullptr},
                      LineCase{"STR5100 = x", 5099, nullptr}, LineCase{"STRx = y", 0, nullptr},
                      LineCase{"STR5099 = x", 5099, "x"}, LineCase{"\t  STR7 = x", 7, "x"},
                      LineCase{"STR 12  = twelve", 12, "twelve"},
                      LineCase{"STR+3 = plus", 3, "plus"}, LineCase{"STR0x1 = hex", 0, nullptr},
                      LineCase{"STR3 = Über größe", 3, "Über größe"}),
    // Numbered: a name printed from the case would hold addresses, which may differ between the
    // run that lists the tests and the one that runs them.
    [](const ::testing::TestParamInfo<LineCase>& line) {
        return "Line" + std::to_string(line.index);
    });

TEST(LanguageFile, LaterLineWinsAndEveryLineEndingSplits) {
    TextTable table;
    table.Build_Text_Table();
    // Covers CR LF, a lone LF and a lone CR. The empty line and the one starting with a semicolon
    // change nothing, and entry 1 is set twice.
    apply_language_text(table,
                        "STR1 = a\r\nSTR2 = b\nSTR3 = c\rSTR1 = last\r\n\r\n; note\nSTR4 = d");
    EXPECT_EQ(table[1], "last");
    EXPECT_EQ(table[2], "b");
    EXPECT_EQ(table[3], "c");
    EXPECT_EQ(table[4], "d");
    // No line names entry 5, so it keeps its built-in text.
    EXPECT_EQ(table[5], "Step 5");
}

TEST(LanguageFile, ByteOrderMarksAndEightBitFiles) {
    struct Case {
        std::string bytes;
        std::string expected; // entry 5
    };
    // The UTF-16 samples contain zero bytes, so their lengths are given: 22 is 2 for the mark, 16
    // for eight plain characters and 4 for the surrogate pair D83D DE00, which is U+1F600. The
    // literals are split before the 5 because \05 would be read as one octal escape, and before
    // the e because it would extend the hex escape.
    const Case cases[] = {
        {"\xEF\xBB\xBFSTR5 = Gr\xC3\xBC\xC3\x9F"
         "e",
         "Grüße"},
        // The mark promises UTF-8; bytes that break it become U+FFFD, one for each byte that
        // starts no sequence: a lone continuation, a cut sequence, an overlong form.
        {"\xEF\xBB\xBFSTR5 = caf\xE9 \x80|\xE2\x82|\xC0\xAF|\xC3\xA9",
         "caf\uFFFD \uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD|é"},
        // UTF-16 little endian, with a character outside the basic plane (a surrogate pair).
        {std::string("\xFF\xFE"
                     "S\0T\0R\0"
                     "5\0 \0=\0 \0\xE9\0\x3D\xD8\x00\xDE",
                     22),
         "é😀"},
        {std::string("\xFE\xFF\0S\0T\0R\0"
                     "5\0 \0=\0 \0\xE9",
                     18),
         "é"},
        // No mark and not valid UTF-8: Windows-1252, where 0x80 is the euro sign.
        {"STR5 = \x80 5 caf\xE9", "€ 5 café"},
        // No mark but valid UTF-8.
        {"STR5 = caf\xC3\xA9", "café"},
    };
    for (const Case& c : cases) {
        TextTable table;
        table.Build_Text_Table();
        apply_language_text(table, decode_text_file(c.bytes));
        EXPECT_EQ(table[5], c.expected);
    }
}

// Nine bytes: the mark, A, a high surrogate without its partner, B, and half a unit. The surrogate
// and the odd last byte each become U+FFFD, while the B after the surrogate is kept.
TEST(LanguageFile, BrokenUtf16BecomesReplacementCharacters) {
    EXPECT_EQ(decode_text_file(std::string("\xFF\xFE"
                                           "A\0\x00\xD8"
                                           "B\0C",
                                           9)),
              "A\xEF\xBF\xBD"
              "B\xEF\xBF\xBD");
}

TEST(LanguageFile, InitLanguageFallsBackToEnglish) {
    TempDir dir;
    TextTable table;
    std::string name = "Italiano";
    // The name is passed in and out: with no file in the folder it comes back as English, and the
    // table holds the built-in texts.
    Init_Language(table, dir.path(), name);
    EXPECT_EQ(name, "English");
    EXPECT_EQ(table.size(), 5100u);
    EXPECT_EQ(table[0], "Begin");

    dir.write("English.lng", "STR0 = Start");
    name = "Missing";
    // Once English.lng exists, the fallback applies it too, so entry 0 changes from Begin to
    // Start.
    Init_Language(table, dir.path(), name);
    EXPECT_EQ(name, "English");
    EXPECT_EQ(table[0], "Start");

    // A new language is applied over a fresh English table, never over the previous language.
    dir.write("Italiano.lng", "STR1 = Passo 1");
    name = "Italiano";
    Init_Language(table, dir.path(), name);
    EXPECT_EQ(name, "Italiano");
    // Begin and not Start: the base under a translation is the built-in table, without
    // English.lng.
    EXPECT_EQ(table[0], "Begin");
    EXPECT_EQ(table[1], "Passo 1");

    // A name with a path in it ends as English, although an Italiano.lng lies one level above the
    // folder passed in.
    name = "../Italiano";
    Init_Language(table, dir.path() / "sub", name);
    EXPECT_EQ(name, "English");
}

TEST(BuiltinTexts, TableShape) {
    TextTable table;
    table.Build_Text_Table();
    ASSERT_EQ(table.size(), 5100u);
    // Starting at -1 admits number 0. Strictly rising numbers also rule out duplicates.
    int previous = -1;
    for (const BuiltinText& t : builtin_texts()) {
        EXPECT_GT(t.number, previous);
        EXPECT_LT(t.number, 5100);
        EXPECT_FALSE(t.text.empty()) << t.number;
        previous = t.number;
    }
    EXPECT_EQ(table[11], "Opened Configuration of the Converter : ");
    EXPECT_EQ(table[4954], "Are you sure to delete the Row number %d");
    EXPECT_EQ(table[6], " ");
    // The indexes just outside 0 to 5099 read as an empty text, not as an error.
    EXPECT_EQ(table[-1], "");
    EXPECT_EQ(table[5100], "");
}

// The table written as a language file and read back gives the same table, for the built-in
// texts and for a translation with blanks, empty entries and blanked-out entries.
TEST(LanguageWriter, RoundTripOverTheWholeTable) {
    // Each entry tests one risk: an empty text, blanks at both ends, a lone blank, a leading tab,
    // an equals sign inside the text, and the last number.
    TextTable translated;
    translated.Build_Text_Table();
    translated.set(0, "");
    translated.set(1, "  both ends ");
    translated.set(2, " ");
    translated.set(3, "\tTab");
    translated.set(4, "a = b");
    translated.set(6, "Schritt 6");
    translated.set(5099, "Ende");
    {
        std::vector<int> skipped;
        const std::string file = format_language_file(translated, "Test", skipped);
        EXPECT_TRUE(skipped.empty());
        TextTable loaded;
        // Loading starts from English, so an entry the writer left out would show its English text
        // and fail the comparison.
        loaded.Build_Text_Table();
        apply_language_text(loaded, file);
        EXPECT_EQ(loaded.entries(), translated.entries());
    }
    // Every built-in text survives the writing and the reading.
    TextTable english;
    english.Build_Text_Table();
    std::vector<int> skipped;
    const std::string file = format_language_file(english, "English", skipped);
    EXPECT_TRUE(skipped.empty());
    TextTable blank;
    blank.Build_Text_Table();
    // Every entry is overwritten with a blank first. On an English table the comparison would
    // succeed even if the file were empty.
    for (int i = 0; i < 5100; ++i)
        blank.set(i, " ");
    apply_language_text(blank, file);
    EXPECT_EQ(blank.entries(), english.entries());
}

TEST(LanguageWriter, TextsNoLineCanCarry) {
    // A line break would split the entry in two, /#/ would start a comment, and a pilcrow would be
    // taken as a mark, so the writer refuses these texts.
    EXPECT_FALSE(format_language_line(1, "two\nlines"));
    EXPECT_FALSE(format_language_line(1, "a /#/ b"));
    EXPECT_FALSE(format_language_line(1, "\xC2\xB6"));
    EXPECT_EQ(format_language_line(7, "Step"), "STR7 = Step");
    // Two pilcrows with nothing between them stand for an empty text, since the reader ignores a
    // line with nothing after the equals sign.
    EXPECT_EQ(format_language_line(7, ""), "STR7 = \xC2\xB6\xC2\xB6");
}

} // namespace
} // namespace corvane::core
