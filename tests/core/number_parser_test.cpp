/*
 * Pins down which texts the core's helpers take as an integer, a decimal number or an IPv4
 * address, and how they trim and clean text. The parsers are run over tables of a text and its
 * expected result, where no value means refusal, so a refused text cannot be mistaken for 0. The
 * integer and address parsers take no blanks around the text, while the decimal parser does. Line
 * break removal is also compared with a simple byte by byte version, because it handles long texts
 * in blocks.
 */
#include "core/common/number_parser.h"
#include "core/common/text_util.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using corvane::core::parse_float;
using corvane::core::parse_int;

// Leading zeros neither change the base nor count towards the range: 010 is 10, and fourteen
// digits ending in 42 are 42, so length alone cannot decide overflow. The negative limit reaches
// one further than the positive one, which is why both are tried with their neighbours.
TEST(ParseInt, AcceptsSignAndDigitsWithinThe32BitRange) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"42", 42},
        {"999", 999},
        {"1234", 1234},
        {"12345", 12345},
        {"0000", 0},
        {"00000", 0},
        {"123x", std::nullopt},
        {"1234x", std::nullopt},
        {"12 ", std::nullopt},
        {"010", 10},
        {"+7", 7},
        {"-7", -7},
        {"-0", 0},
        {"999999999", 999999999},
        {"-999999999", -999999999},
        {"00000000000042", 42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"$10", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"١", std::nullopt}, // a digit of another script is not a decimal digit here
    };
    for (const auto& c : cases) {
        // Each text goes in once with a known length and once as a plain C string; both calls must
        // agree.
        EXPECT_EQ(parse_int(std::string_view(c.text)), c.value) << '"' << c.text << '"';
        EXPECT_EQ(parse_int(c.text), c.value) << "C string \"" << c.text << '"';
    }
}

// The comma is a decimal sign and never groups digits, so 1,2,3 is refused like 1.2.3. A value
// beyond the range of float, such as 1e99, is refused and not turned into infinity. Results are
// compared exactly, so 0.1 has to give the float nearest to it.
TEST(ParseFloat, AcceptsCommaOrPointAndRejectsWhatIsNoNumber) {
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"12.5", 12.5f},
        {"12,5", 12.5f},
        {" 1.5 ", 1.5f},
        {"-0,25", -0.25f},
        {"+3", 3.0f},
        {"7", 7.0f},
        {".5", 0.5f},
        {"2.5e1", 25.0f},
        {"0.1", 0.1f},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2,3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e99", std::nullopt},
        {"12.5x", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_float(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextUtil, TrimRemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(corvane::core::trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(corvane::core::trim("   "), "");
    // A non-breaking space is above U+0020 and stays.
    EXPECT_EQ(corvane::core::trim("\xC2\xA0x"), "\xC2\xA0x");
    // Only a to z change; the two bytes of the accented letter stay as they are, which keeps the
    // UTF-8 valid.
    EXPECT_EQ(corvane::core::to_upper_ascii("tab3 \xC3\xA9"), "TAB3 \xC3\xA9");
    EXPECT_EQ(corvane::core::remove_line_breaks("a\r\nb\nc\r"), "abc");
    EXPECT_EQ(corvane::core::remove_line_breaks("\n\r\n"), "");
    EXPECT_EQ(corvane::core::remove_line_breaks("\nx\n\ny\rz"), "xyz");
    EXPECT_EQ(corvane::core::remove_line_breaks("plain"), "plain");
    // Longer texts go sixteen bytes at a time: breaks at the edges of those blocks, a block of
    // breaks only, and a tail shorter than a block.
    const std::string block(16, 'x');
    // Block by block: a break and 15 x, 15 x and a break, 16 breaks, then a tail of five bytes.
    // What remains is 30 x and "abc".
    EXPECT_EQ(corvane::core::remove_line_breaks("\r" + block.substr(1) + block.substr(1) + "\n" +
                                                std::string(16, '\n') + "ab\r\nc"),
              std::string(30, 'x') + "abc");
    EXPECT_EQ(corvane::core::remove_line_breaks(block + block + "y"), block + block + "y");
    // Every length up to three blocks, with breaks, zero bytes and other bytes mixed, against
    // removing the breaks one byte at a time.
    std::uint32_t seed = 1;
    for (std::size_t size = 0; size <= 48; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::string text;
            std::string expected;
            for (std::size_t i = 0; i < size; ++i) {
                // A fixed seed and unsigned arithmetic, which wraps by definition, give the same
                // texts on every run, so a failure can be repeated.
                seed = seed * 1103515245u + 12345u;
                // Six bytes to choose from: a, b, CR, LF, zero and 0xFF; the literal's own closing
                // zero is never picked. The higher bits of the seed are used because the low ones
                // of such a generator repeat quickly.
                const char c = "ab\r\n\0\xff"[(seed >> 16) % 6];
                text += c;
                if (c != '\r' && c != '\n') expected += c;
            }
            EXPECT_EQ(corvane::core::remove_line_breaks(text), expected) << size << ' ' << round;
        }
    }
}

// A single 0 is a valid part, but a zero before further digits is not, whatever the value would
// be.
TEST(ParseDottedIpv4, ReadsFourDecimalBytesAndNothingElse) {
    using Bytes = std::array<std::uint8_t, 4>;
    const struct {
        const char* text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"127.0.0.1", Bytes{127, 0, 0, 1}},
        {"0.0.0.0", Bytes{0, 0, 0, 0}},
        {"255.255.255.255", Bytes{255, 255, 255, 255}},
        {"192.168.1.20", Bytes{192, 168, 1, 20}},
        {"256.1.1.1", std::nullopt},
        {"300.1.1.1", std::nullopt},
        {"010.0.0.1", std::nullopt}, // a leading zero could be read as octal elsewhere
        {"00.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {"", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2.3.4x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(corvane::core::parse_dotted_ipv4(c.text), c.bytes) << '"' << c.text << '"';
    EXPECT_TRUE(corvane::core::looks_like_dotted_ipv4("300.1.1.1"));
    EXPECT_FALSE(corvane::core::looks_like_dotted_ipv4("converter.local"));
    EXPECT_FALSE(corvane::core::looks_like_dotted_ipv4(""));
}
