// The translations shipped with the program: each covers every entry the English table fills,
// keeps its placeholders and the blanks at its ends, and loads without a line being dropped.
// A failure lists every entry to fix, so a text added to the English table shows here at once.

#include "core/common/file_io.h"
#include "core/common/text_encoding.h"
#include "core/common/text_table.h"
#include "core/dali/dali2_tables.h"
#include "core/text/language_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvane::core;

namespace {

// Both the .lng files and the flag pictures are looked up in this folder.
const fs::path shipped = CORVANE_LANGUAGE_DIR;

// Counts occurrences that do not overlap, as each search resumes behind the last hit: "%d" occurs
// twice in "%d of %d". The text looked for must not be empty, or the search would find the same
// place forever.
std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

bool blank(char c) {
    // Takes in control characters as well as the space. Without the cast, UTF-8 bytes from 0x80 up
    // would be negative where char is signed and would count as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string in_quotes(std::string_view text) {
    // The quotes make blanks at the ends of a text visible in the report.
    return "\"" + std::string(text) + "\"";
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    // Puts the lowest byte first: 30 00 00 00 in hex gives 48. Each byte goes through unsigned
    // char, since a negative char would set the higher bits too. The caller must make sure that
    // four bytes exist from this position.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// What is wrong with one shipped language file, one line per fault.
std::vector<std::string> faults_of(const fs::path& file) {
    std::vector<std::string> faults;
    const auto read = read_file(file);
    // With no content there is nothing else to check, so this fault is returned alone; the later
    // ones are collected and returned together.
    if (!read) return {"cannot be read: " + read.reason()};
    const std::string& bytes = *read;
    const std::string_view bom = "\xEF\xBB\xBF";
    // A byte order mark is optional. This view points into the bytes held by the read result,
    // which therefore has to stay alive as long as the view is used.
    const std::string_view body = std::string_view(bytes).substr(bytes.starts_with(bom) ? 3 : 0);
    if (!is_valid_utf8(body)) faults.push_back("is not UTF-8");

    // Every STR line must set an entry; one the reader drops would leave English text behind.
    std::map<int, std::string> named;
    const std::string text = decode_text_file(bytes);
    std::size_t start = 0;
    // The condition allows start to equal the size, so a last line without a line end, even an
    // empty one, is still looked at. After it start is size + 1 and the loop stops.
    for (int line_no = 1; start <= text.size(); ++line_no) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        std::size_t first = 0;
        while (first < line.size() && blank(line[first]))
            ++first;
        // Lines that do not start with STR after their leading blanks are not entries and are
        // passed over.
        if (!line.substr(first).starts_with("STR")) continue;
        // The whole line, leading blanks included, goes to the program's own line parser, so what
        // is accepted here is what that parser accepts.
        const auto entry = parse_language_line(line);
        if (!entry) {
            faults.push_back("line " + std::to_string(line_no) +
                             " is dropped by the reader: " + std::string(line));
            continue;
        }
        // Has to come before the assignment below, after which each number would count as already
        // named.
        if (named.contains(entry->number))
            faults.push_back("STR" + std::to_string(entry->number) + " is named twice");
        // A single blank in the English table marks an unused number. A translation for it points
        // to a mistyped number or to an entry since emptied.
        if (builtin_text(entry->number) == " ")
            faults.push_back("STR" + std::to_string(entry->number) +
                             " names an entry the English table leaves unused");
        // When a number is named twice, the later text replaces the earlier one and is the one
        // compared below.
        named[entry->number] = entry->text;
    }

    // The first pass went through the lines of the file; this one goes through the English table,
    // as only that way does an entry the file leaves out come to light.
    for (int number = 0; number < TextTable::Text_Table_Size; ++number) {
        const std::string_view english = builtin_text(number);
        if (english == " ") continue;
        const std::string id = "STR" + std::to_string(number);
        const auto found = named.find(number);
        if (found == named.end()) {
            faults.push_back(id + " is missing (English " + in_quotes(english) + ")");
            // Without a translation there is nothing to compare, so a missing entry gives one
            // fault rather than several.
            continue;
        }
        const std::string& t = found->second;
        // The values are put into the marks of the text, so a lost %d loses its value and an extra
        // one stays visible. English with two marks and a translation with one gives "has 1 %d,
        // English 2". Other marks are not compared.
        if (count_of(t, "%d") != count_of(english, "%d"))
            faults.push_back(id + " has " + std::to_string(count_of(t, "%d")) + " %d, English " +
                             std::to_string(count_of(english, "%d")));
        // The test for an empty text comes first, because front and back may not be called on an
        // empty string.
        const bool lead = !english.empty() && blank(english.front());
        const bool trail = !english.empty() && blank(english.back());
        // The two sides differ in only two ways: English has the blank and the translation lost
        // it, or the translation gained one. So lead alone picks the word.
        if (lead != (!t.empty() && blank(t.front())))
            faults.push_back(id + (lead ? " lost" : " gained") +
                             " the leading blank: " + in_quotes(t));
        if (trail != (!t.empty() && blank(t.back())))
            faults.push_back(id + (trail ? " lost" : " gained") +
                             " the trailing blank: " + in_quotes(t));
    }
    return faults;
}

} // namespace

TEST(ShippedLanguages, EveryFileCoversTheEnglishTableAndKeepsItsShape) {
    for (const char* language : {"Italiano", "Deutsch"}) {
        const std::vector<std::string> faults =
            faults_of(shipped / (std::string(language) + ".lng"));
        // All faults go into one message, so a single run shows the full list for a language.
        std::string report;
        for (const std::string& fault : faults)
            report += "\n  " + fault;
        EXPECT_TRUE(faults.empty()) << language << ".lng:" << report;
    }
}

TEST(ShippedLanguages, LoadedOverTheTableEveryFilledEntryIsTranslated) {
    // Loading is what the program does; an entry equal to the English text is suspicious only
    // where English has letters to translate, so single words kept on purpose are listed here.
    const std::vector<std::string> same_on_purpose = {"OK",
                                                      "MQTT",
                                                      "QoS",
                                                      "Topic",
                                                      "Retained",
                                                      "DALI",
                                                      "DNS",
                                                      "Gateway",
                                                      "Ethernet",
                                                      "SSID",
                                                      "WPA",
                                                      "WPA2",
                                                      "WEP",
                                                      "Firmware",
                                                      "Password",
                                                      "Name",
                                                      "Information",
                                                      "Position",
                                                      "Template",
                                                      "Timeout",
                                                      "OnChange",
                                                      "OnCMD",
                                                      "OnTimer",
                                                      "Clean Session",
                                                      "Access Point",
                                                      "Wi-Fi",
                                                      "Wi-Fi Direct",
                                                      "Port",
                                                      "TLS (Transport Layer Security)",
                                                      "N",
                                                      "?",
                                                      " / ",
                                                      "NTP (Network Time Protocol)",
                                                      "Will Flag",
                                                      "QoS Will",
                                                      "Monitor",
                                                      "Template: ",
                                                      "%d s"};
    for (const char* language : {"Italiano", "Deutsch"}) {
        TextTable table;
        std::string name = language;
        Init_Language(table, shipped, name);
        ASSERT_EQ(name, language);
        std::string report;
        for (int number = 0; number < TextTable::Text_Table_Size; ++number) {
            const std::string_view english = builtin_text(number);
            if (table[number] != english) continue;
            const bool letters =
                english.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
                std::string_view::npos;
            if (!letters || std::find(same_on_purpose.begin(), same_on_purpose.end(),
                                      std::string(english)) != same_on_purpose.end())
                continue;
            report +=
                "\n  STR" + std::to_string(number) + " is still English: " + in_quotes(english);
        }
        EXPECT_TRUE(report.empty()) << language << ".lng:" << report;
    }
}

TEST(ShippedLanguages, MessagesNameTheChoicesAsTheWindowShowsThem) {
    // The message about a rule whose function was deleted offers the first Function choice.
    for (const char* language : {"English", "Italiano", "Deutsch"}) {
        TextTable table;
        std::string name = language;
        Init_Language(table, shipped, name);
        const std::string choice = "0 - " + table[Dali2Tables::text_no_function];
        EXPECT_TRUE(table[5006].ends_with(choice)) << language << ": " << in_quotes(table[5006])
                                                   << " does not offer " << in_quotes(choice);
    }
}

TEST(ShippedLanguages, EveryLanguageHasItsFlag) {
    // The options dialog shows a 48 x 48 picture beside each language.
    for (const char* name : {"Italiano", "Deutsch", "English", "DefaultFlag"}) {
        const auto read = read_file(shipped / (std::string(name) + ".bmp"));
        ASSERT_TRUE(read) << name << ": " << read.reason();
        const std::string& bytes = *read;
        // The last value read below is the height in bytes 22 to 25, so 26 bytes are the least
        // that le32 may be used on.
        ASSERT_GE(bytes.size(), 26u) << name;
        EXPECT_EQ(bytes.substr(0, 2), "BM") << name;
        EXPECT_EQ(le32(bytes, 18), 48u) << name << " width";
        // A BMP header keeps the width at byte 18 and the height at byte 22. Pictures stored from
        // the top row down have a negative height, which reads here as a huge number, so only the
        // usual bottom-up form passes.
        EXPECT_EQ(le32(bytes, 22), 48u) << name << " height";
    }
}
