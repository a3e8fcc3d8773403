// Golden tests: each folder under data/golden is a project whose expected.txt lists the bytes
// the three bank files must hold. A line is one of
//   size  BANK LENGTH
//   bytes BANK OFFSET HH HH ...     (hexadecimal bytes)
//   u16   BANK OFFSET VALUE
//   u32   BANK OFFSET VALUE
//   text  BANK OFFSET TEXT          (the rest of the line, then a zero byte; \n \r \\ \xHH escapes)
//   zeros BANK OFFSET LENGTH
// where BANK is bank1, bank2 or bank3 and numbers are decimal or 0x-hexadecimal.

#include "core/image/compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using corvane::core::Bytes;

namespace {

// CORVANE_TEST_DATA has to be a string literal or path supplied from outside this source, normally
// by the build.
const fs::path golden_root = fs::path(CORVANE_TEST_DATA) / "golden";

// Gives one name for each folder directly under golden_root; plain files there are passed over. A
// new golden project therefore needs a new folder and no change here.
std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(golden_root)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    // The order in which a directory is iterated is unspecified, so sorting keeps the order of the
    // tests the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Base 0 lets the prefix choose: "0x10" and "16" both give 16, but a leading zero means octal, so
// "010" gives 8. Text without digits throws.
std::uint64_t number(const std::string& text) {
    return std::stoull(text, nullptr, 0);
}

// Walks the text once and replaces each escape. A backslash that ends the text is kept, and an
// unknown escape gives its second character, which is also how a doubled backslash becomes one.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x') {
            // Here i stands on the x, so the two digits follow it: \x41 gives the byte 0x41.
            // Adding 2 leaves i on the last digit, and the loop's own step moves past it.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

std::string hex(const Bytes& bytes, std::size_t offset, std::size_t count) {
    std::ostringstream out;
    // Stops at the end of the bank as well as after count bytes, so a range that is too long gives
    // a shorter text.
    for (std::size_t i = offset; i < offset + count && i < bytes.size(); ++i) {
        // Two digits, a blank and the terminating zero fill the four bytes exactly.
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        out << b;
    }
    return out.str();
}

// The parameter is the name of a folder under golden_root.
class GoldenCompile : public testing::TestWithParam<std::string> {};

TEST_P(GoldenCompile, BankBytesMatch) {
    const fs::path dir = golden_root / GetParam();
    const auto result = corvane::core::compile_project(corvane::core::ProjectFiles::in(dir));
    ASSERT_TRUE(result.ok()) << result.reason();
    // The return type is spelled out so that the lambda hands back a reference to the bank; a
    // deduced type would copy it. A bank name it does not know throws, which ends the test as
    // failed.
    const auto bank = [&](const std::string& name) -> const Bytes& {
        if (name == "bank1") return result->bank1;
        if (name == "bank2") return result->bank2;
        if (name == "bank3") return result->bank3;
        throw std::runtime_error("unknown bank " + name);
    };

    std::ifstream expected(dir / "expected.txt");
    ASSERT_TRUE(expected) << "missing expected.txt";
    std::string line;
    int line_number = 0;
    int checks = 0;
    while (std::getline(expected, line)) {
        ++line_number;
        // Skipped lines are counted too, so the number in a message is the one an editor shows.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string kind, bank_name, offset_text;
        in >> kind >> bank_name >> offset_text;
        const Bytes& bytes = bank(bank_name);
        const std::string where = "expected.txt:" + std::to_string(line_number) + " " + line;
        ++checks;
        // For this kind the third word is a length and not an offset, so it is compared here and
        // the steps below are left out.
        if (kind == "size") {
            EXPECT_EQ(bytes.size(), number(offset_text)) << where;
            continue;
        }
        const std::size_t offset = number(offset_text);
        Bytes want;
        if (kind == "bytes") {
            std::string b;
            while (in >> b)
                want.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
        } else if (kind == "u16" || kind == "u32") {
            std::string v;
            in >> v;
            const std::uint64_t value = number(v);
            // Lays the value out low byte first: u16 0x1234 becomes 34 12. Bits above the chosen
            // width are dropped.
            for (int i = 0; i < (kind == "u16" ? 2 : 4); ++i)
                want.push_back((value >> (8 * i)) & 0xFF);
        } else if (kind == "text") {
            std::string rest;
            // The blanks before the text are skipped, so a text that starts with a blank must
            // write it as \x20. Blanks at the end of the line count.
            std::getline(in >> std::ws, rest);
            const std::string text = unescape(rest);
            want.assign(text.begin(), text.end());
            want.push_back(0);
        } else if (kind == "zeros") {
            std::string n;
            in >> n;
            want.assign(number(n), 0);
        } else {
            FAIL() << "unknown check in " << where;
        }
        // Must stop the test here, because the iterators built on the next line would otherwise
        // run past the end of the bank.
        ASSERT_LE(offset + want.size(), bytes.size()) << where;
        const Bytes got(bytes.begin() + offset, bytes.begin() + offset + want.size());
        EXPECT_EQ(got, want) << where << "\n  got " << hex(bytes, offset, want.size());
    }
    // Without this, an expected.txt holding just comments would pass.
    EXPECT_GT(checks, 0) << "expected.txt lists no check";

    // Whatever else a project holds, the record's checksum is the sum of its other bytes.
    const Bytes& record = result->bank1;
    ASSERT_EQ(record.size(), 2048u);
    std::uint32_t sum = 0;
    // 0x7FC is 2044: the sum covers the 2048-byte record except its last four bytes, which hold
    // the sum itself, low byte first.
    for (std::size_t i = 0; i < 0x7FC; ++i)
        sum += record[i];
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more moved up
    // 24 places would not fit in an int.
    const std::uint32_t stored = record[0x7FC] | record[0x7FD] << 8 | record[0x7FE] << 16 |
                                 static_cast<std::uint32_t>(record[0x7FF]) << 24;
    EXPECT_EQ(stored, sum);
    EXPECT_EQ(result->bank2.size() % 4, 0u);
}

// The folder name becomes part of the test name, and GoogleTest accepts only letters, digits and
// underscores there, so a folder called a-b could not be used.
INSTANTIATE_TEST_SUITE_P(Projects, GoldenCompile, testing::ValuesIn(case_names()),
                         [](const auto& test_case) { return test_case.param; });

} // namespace
