#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

#include "test_project.h"

#include <array>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using corvane::core::xml::Document;
namespace xml = corvane::core::xml;
using testing::HasSubstr;

namespace {

corvane::core::Result<Document> parse(const std::string& text) {
    return Document::parse(text, "Test.xml");
}

} // namespace

TEST(XmlReader, RootIsTheFirstElementAfterDeclarationAndComments) {
    // The comment behind the root is not a second element, so the document is still accepted.
    const auto doc = parse("<?xml version=\"1.0\"?>\n<!-- note -->\n<Par_Gen><a>1</a></Par_Gen>\n"
                           "<!--SW_VERSION = 1.305-->");
    // ASSERT rather than EXPECT: the lines below use the document, so the test has to end here
    // when there is none.
    ASSERT_TRUE(doc) << doc.reason();
    EXPECT_STREQ(doc->root().name(), "Par_Gen");
    EXPECT_EQ(xml::child_text(doc->root(), "a"), "1");
    EXPECT_FALSE(doc->root_named("Other"));
    EXPECT_TRUE(doc->root_named("Par_Gen"));
}

TEST(XmlReader, FirstOfSeveralChildrenCountsAndTextIsKeptExactly) {
    const auto doc = parse("<r><a>first</a><a>second</a><blank>   </blank><empty/>"
                           "<mixed>x<!--c-->y<![CDATA[<z>]]></mixed>"
                           "<row A=\"\" B=\" b \"/></r>");
    ASSERT_TRUE(doc) << doc.reason();
    const auto root = doc->root();
    EXPECT_EQ(xml::child_text(root, "a"), "first");
    // By default pugixml drops text made of blanks alone, so these three survive only if the
    // reader asks it to keep them.
    EXPECT_EQ(xml::child_text(root, "blank"), "   ");
    EXPECT_EQ(xml::child_text(root, "empty"), "");
    // The text is joined across the comment and the CDATA section: "x", "y" and "<z>" give
    // "xy<z>".
    EXPECT_EQ(xml::child_text(root, "mixed"), "xy<z>");
    EXPECT_EQ(xml::child_text(root, "missing"), std::nullopt);
    const auto row = xml::child(root, "row");
    EXPECT_EQ(xml::attribute(row, "A"), "");
    EXPECT_EQ(xml::attribute(row, "B"), " b ");
    EXPECT_EQ(xml::attribute(row, "C"), std::nullopt);
}

TEST(XmlReader, BrokenDocumentsGiveTheFileLineColumnAndReason) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"<r>\n  <a>1</b>\n</r>", "Test.xml: line 2, column"},
        {"<r>\n<a x=1/>", "Test.xml: line 2, column"},
        {"<r>", "Test.xml: line 1"},
        {"", "Test.xml:"},
        {"<!-- only a comment -->", "Test.xml:"},
        {std::string("\x00\xFF\xFE garbage \x01\x02\x00", 15), "Test.xml:"},
        // Accepted by pugixml, refused by every standard XML reader.
        {"<r/>\n<r/>", "Test.xml: line 2, column"},
        {"<r>\n</r>\n<!--c-->\n<s><a/></s>", "Test.xml: line 4, column"},
        {"<r>\n<a>x&#1;y</a></r>", "Test.xml: line 2, column"},
        {"<r>\n<a x=\"&#x1F;\"/></r>", "Test.xml: line 2, column"},
        {"<r><a>x\x01</a></r>", "Test.xml: line 1, column"},
        {"<r>\n<a x=\"&#00000001;\"/></r>", "Test.xml: line 2, column"},
        {"<r>\n<a>&#0000000001;</a></r>", "Test.xml: line 2, column"},
        // Past the first blocks of sixteen bytes, and in the last bytes of the text.
        {"<r>\n" + std::string(40, ' ') + "<a>&amp;&#x1f;</a></r>", "Test.xml: line 2, column"},
        {"<r>\n" + std::string(41, ' ') + "<a>\x1B</a></r>", "Test.xml: line 2, column"},
        {"<r>\n<a>x</a></r>\n<b>\x02</b>", "Test.xml: line 3, column"},
        // A control character in the last bytes, which no block of sixteen or more reaches,
        // and in a text declared in another encoding.
        {"<r>\n<a x=\"\x01\"/></r>", "Test.xml: line 2, column"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"&#1;\"/>",
         "Test.xml: line 2, column"},
        // U+FFFE and U+FFFF, typed or as references, also after a byte-order mark.
        {"<r>\n<a>x\xEF\xBF\xBEy</a></r>", "Test.xml: line 2, column"},
        {"\xEF\xBB\xBF<r>\n<a x=\"\xEF\xBF\xBF\"/></r>", "Test.xml: line 2, column"},
        {"<r>\n<a>&#xFFFE;</a></r>", "Test.xml: line 2, column"},
        {"<r>\n" + std::string(40, ' ') + "<a x=\"&#65535;\"/></r>", "Test.xml: line 2, column"},
    };
    // A file is parsed in place, so its line and column come from a second reading.
    corvane::test::TempDir dir;
    for (const auto& c : cases) {
        const auto parsed = parse(c.text);
        EXPECT_FALSE(parsed) << c.text;
        EXPECT_THAT(parsed.reason(), HasSubstr(c.expected)) << c.text;
        corvane::test::write_text(dir / "Test.xml", c.text);
        const auto loaded = Document::load(dir / "Test.xml");
        EXPECT_FALSE(loaded) << c.text;
        EXPECT_THAT(loaded.reason(), HasSubstr(c.expected)) << c.text;
    }
}

TEST(XmlReader, EveryControlByteButTabLineFeedAndCarriageReturnIsRefusedWherePassesGoWide) {
    // Files long enough for the widest pass, the byte at several places in its blocks.
    corvane::test::TempDir dir;
    // Zero is left out and 0x20, the blank, is the first value past the range: 31 bytes at five
    // places each.
    for (int c = 1; c < 0x20; ++c) {
        // The byte lands in a 128-byte turn of the widest pass, or in a 64-byte one after it.
        for (std::size_t padding : {60u, 75u, 100u, 130u, 250u}) {
            // Six characters stand before the padding, so the byte is at offset padding + 6: 66,
            // 81, 106, 136 and 256. The hundred blanks keep it away from the end of the text,
            // which is 245 bytes long for a padding of 130.
            const std::string text = "<r><a>" + std::string(padding, 'y') + static_cast<char>(c) +
                                     "</a>" + std::string(100, ' ') + "</r>";
            corvane::test::write_text(dir / "Test.xml", text);
            const bool allowed = c == '\t' || c == '\n' || c == '\r';
            const auto doc = Document::load(dir / "Test.xml");
            EXPECT_EQ(static_cast<bool>(doc), allowed)
                << "byte " << c << " after " << padding << ": " << (doc ? "" : doc.reason());
        }
    }
}

TEST(XmlReader, UFFFEAndUFFFFAreRefusedWherePassesGoWideAndTheirNeighboursAccepted) {
    corvane::test::TempDir dir;
    const struct {
        std::string character;
        bool allowed;
    } characters[] = {
        {"\xEF\xBF\xBE", false}, {"\xEF\xBF\xBF", false}, {"\xEF\xBF\xBD", true},
        {"\xEF\xBB\xBF", true},  {"\xEF\xBE\xBF", true},  {"&#xFFFD;", true},
    };
    for (const auto& c : characters) {
        for (std::size_t padding : {3u, 60u, 75u, 100u, 130u, 250u}) {
            const std::string text = "\xEF\xBB\xBF<r><a>" + std::string(padding, 'y') +
                                     c.character + "</a>" + std::string(100, ' ') + "</r>";
            corvane::test::write_text(dir / "Test.xml", text);
            const auto doc = Document::load(dir / "Test.xml");
            EXPECT_EQ(static_cast<bool>(doc), c.allowed)
                << c.character << " after " << padding << ": " << (doc ? "" : doc.reason());
            EXPECT_EQ(static_cast<bool>(parse(text)), c.allowed) << c.character;
        }
    }
}

TEST(XmlReader, ReferencesAndAmpersandsThatGiveNoControlCharacterAreAccepted) {
    // The fifty ampersands are as many false starts for a search for references; only the last
    // one, with "amp;" behind it, begins one.
    const std::string text = "<r><a x=\"&amp;&#32;&#x20;&#X41;&lt;\">&quot;&#10;&#xD;&#9;" +
                             std::string(50, '&') + "amp;</a>\r\n</r>\t\r\n";
    const auto parsed = parse(text);
    ASSERT_TRUE(parsed) << parsed.reason();
    corvane::test::TempDir dir;
    corvane::test::write_text(dir / "Test.xml", text);
    const auto doc = Document::load(dir / "Test.xml");
    ASSERT_TRUE(doc) << doc.reason();
    // A hexadecimal reference needs a small x, so "&#X41;" stays as written, while "&#32;" and
    // "&#x20;" each become a blank.
    EXPECT_EQ(xml::attribute(xml::child(doc->root(), "a"), "x"), "&  &#X41;<");
}

TEST(XmlReader, TabCarriageReturnAndLineFeedReferencesAreAllowed) {
    const auto doc = parse("<r><a x=\"&#9;&#13;&#10;\">&#9;&#xD;&#xa;</a></r>");
    ASSERT_TRUE(doc) << doc.reason();
    // A carriage return written as a reference is not turned into a line feed, as a plain one
    // would be, so all three characters come back.
    EXPECT_EQ(xml::child_text(doc->root(), "a"), "\t\r\n");
}

TEST(XmlReader, LoadRefusesASecondElementWithLineAndColumn) {
    corvane::test::TempDir dir;
    corvane::test::write_text(dir / "ParGen.xml", "<Par_Gen/>\n<!--SW_VERSION = 1.305-->\n<x/>");
    const auto doc = Document::load(dir / "ParGen.xml");
    EXPECT_FALSE(doc);
    EXPECT_THAT(doc.reason(), HasSubstr("ParGen.xml: line 3, column"));
}

TEST(XmlReader, LoadReadsUtf16WithByteOrderMarkAndReportsAMissingFile) {
    corvane::test::TempDir dir;
    const std::string utf8 = "<r><t>\xC3\xA9</t></r>";
    // This is the byte order mark of little-endian UTF-16. Each ASCII character after it is its
    // own byte followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<r><t>"))
        utf16 += std::string{c, '\0'};
    // U+00E9, low byte first. The length must be given, because the zero byte would otherwise end
    // the literal.
    utf16 += std::string("\xE9\x00", 2);
    for (char c : std::string("</t></r>"))
        utf16 += std::string{c, '\0'};
    corvane::test::write_text(dir / "u16.xml", utf16);

    const auto doc = Document::load(dir / "u16.xml");
    ASSERT_TRUE(doc) << doc.reason();
    EXPECT_EQ(xml::child_text(doc->root(), "t"), "\xC3\xA9");

    // A converted text is parsed outside the file's buffer: a control character written as a
    // reference is still found.
    std::string with_control = "\xFF\xFE";
    for (char c : std::string("<r>\n<t>&#1;</t></r>"))
        with_control += std::string{c, '\0'};
    corvane::test::write_text(dir / "control.xml", with_control);
    const auto refused = Document::load(dir / "control.xml");
    EXPECT_FALSE(refused);
    EXPECT_THAT(refused.reason(), HasSubstr("control.xml: line 2, column"));

    const auto absent = Document::load(dir / "absent.xml");
    EXPECT_FALSE(absent);
    EXPECT_THAT(absent.reason(), HasSubstr("absent.xml"));
}

TEST(XmlWriter, WritesNoCharacterXmlCannotHold) {
    pugi::xml_document doc;
    pugi::xml_node a = doc.append_child("r").append_child("a");
    a.append_attribute("x").set_value("1\x02"
                                      "2");
    a.text().set("a\x01"
                 "b\x1F"
                 "c\td\ne");
    const std::string text = xml::document_text(doc);
    EXPECT_EQ(text.find("&#"), std::string::npos) << text;
    const auto back = parse(text);
    ASSERT_TRUE(back) << back.reason();
    EXPECT_EQ(xml::child_text(back->root(), "a"), "abc\td\ne");
    EXPECT_EQ(xml::attribute(xml::child(back->root(), "a"), "x"), "12");
    EXPECT_EQ(xml::without_forbidden_xml_chars("&#1;&#x0b;&#9;&#13;&amp;#1;&#"),
              "&#9;&#13;&amp;#1;&#");

    // U+FFFE and U+FFFF are left out like the control characters, raw or as references.
    pugi::xml_document odd;
    odd.append_child("r").append_child("a").text().set("x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD");
    const auto odd_back = parse(xml::document_text(odd));
    ASSERT_TRUE(odd_back) << odd_back.reason();
    EXPECT_EQ(xml::child_text(odd_back->root(), "a"), "xyz\xEF\xBF\xBD");
    EXPECT_EQ(xml::without_forbidden_xml_chars("&#xFFFE;&#65535;&#xFFFD;"), "&#xFFFD;");
    for (const std::string value : {"a\x01", "\xEF\xBF\xBE", "a\xEF\xBF\xBF"})
        EXPECT_TRUE(xml::holds_forbidden_xml_char(value)) << value;
    for (const std::string value : {"a\tb\r\n", "\xEF\xBF\xBD", "\xEF\xBF", "\xEF\xBB\xBF"})
        EXPECT_FALSE(xml::holds_forbidden_xml_char(value)) << value;
}

TEST(XmlRowAttributes, FindsTheWantedAttributesInAnyOrder) {
    constexpr std::array<std::string_view, 4> names{"Val", "Value", "Empty", "Absent"};
    // These are positions in names, so both lists must keep the same order: row[val] answers for
    // names[0], "Val".
    enum { val, value, empty, absent };
    const auto doc = parse("<r><row Value=\"2\" Other=\"x\" Empty=\"\" Val=\"1\" Value=\"9\"/>"
                           "<row Valu=\"1\" V=\"2\" ValueX=\"3\"/></r>");
    ASSERT_TRUE(doc) << doc.reason();
    const pugi::xml_node first = doc->root().first_child();
    const xml::RowAttributes row(first, names);
    EXPECT_EQ(row[val], "1");
    EXPECT_EQ(row[value], "2"); // repeated in a broken file: the first counts
    EXPECT_EQ(row[empty], "");
    EXPECT_EQ(row[absent], std::nullopt);
    // Names that merely start or end like a wanted one are not it.
    const xml::RowAttributes other(first.next_sibling(), names);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(other[i], std::nullopt) << names[i];
}

TEST(XmlAttributes, FindsEveryAttributeInAnyOrderOfLookup) {
    const auto doc = parse("<r A=\"1\" B=\"\" C=\"3\"/>");
    ASSERT_TRUE(doc) << doc.reason();
    const xml::Attributes row(doc->root());
    // The lookups follow neither the order of the document nor its reverse, and one name is
    // missing. The second round shows that earlier lookups, the miss included, do not change a
    // later answer.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(row.get("C"), "3");
        EXPECT_EQ(row.get("A"), "1");
        EXPECT_EQ(row.get("D"), std::nullopt);
        EXPECT_EQ(row.get("B"), "");
    }
}
