/*
 * Compiles small project folders into bank images, compares them in pairs and checks the reported
 * differences as text lines. The builder functions write XML in which one or two values vary, so a
 * test knows beforehand which fields must differ. From there the data runs through compiled,
 * diff_images, lines and has. The remaining tests load images from a bin folder or a project
 * folder, and compile one project under two locales to compare the bytes.
 */
#include "core/check/image_diff.h"

#include "core/image/compiler.h"
#include "maximal_project.h"
#include "test_project.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

// Both arguments go into the XML unescaped, so a caller must pass text without markup characters.
// Port and password are the only parts that vary, which keeps a comparison of two results down to
// those two fields.
std::string settings(const std::string& port, const std::string& password) {
    return "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL><MQTT_Server_Port>" + port +
           "</MQTT_Server_Port><MQTT_Password>" + password +
           "</MQTT_Password><Ethernet_IP4>10</Ethernet_IP4></Par_Gen>";
}

// The rows are named t0, t1 and so on and are otherwise equal, so going from 1 row to 2 shows up
// as the added topic t1. The template lands inside a quoted attribute, hence callers write its
// quotes as XML entities.
std::string topics(const std::string& templ, int rows) {
    std::string xml = "<MQTT_Set_Topic><MQTT_Publish>";
    for (int i = 0; i < rows; ++i)
        xml += "<row Topic=\"t" + std::to_string(i) +
               "\" Retained=\"N\" QoS=\"0\" DataType=\"\" Dimension=\"\" Position=\"\" "
               "IPAddress=\"\" FormatHex=\"N\" InputTemplate=\"\" Template=\"" +
               templ +
               "\" OnChange=\"N\" OnCMD=\"N\" OnTimer=\"N\" Time=\"\" Channel=\"1\" "
               "Mnemonic=\"\"/>";
    return xml + "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>";
}

// One rule row in which TimeSend alone varies.
std::string rules(const std::string& time_send) {
    return "<DALI2_Access><DALI2_Functions_Rules/><DALI2_SetAccess_Rules><row Enable=\"Y\" "
           "DeviceSensor=\"Device\" Type=\"Dimmer\" ChannelNumber=\"1\" Instance=\"0\" "
           "Command=\"0\" TimeSend=\"" +
           time_send +
           "\" TimeOut=\"0\" Function=\"0 - None\" Position=\"0\" NumBytes=\"1\"/>"
           "</DALI2_SetAccess_Rules></DALI2_Access>";
}

// A function that returns a value cannot use the fatal ASSERT macros. A failed compile is
// therefore recorded with EXPECT and empty images are returned, so the calling test goes on but is
// already marked as failed.
BankImages compiled(const fs::path& dir) {
    CompileResult r = compile_project(ProjectFiles::in(dir));
    EXPECT_TRUE(r) << r.reason();
    return r ? *r : BankImages{};
}

// Gives path, old value and new value, such as bank2 Server_Port: 1883 -> 1884. Texts are quoted
// and integers are not, so the text "1" and the number 1 stay distinguishable; a side without a
// value reads (none).
std::string line(const FieldDifference& d) {
    const auto value = [](const std::optional<InspectNode>& v) -> std::string {
        if (!v) return "(none)";
        switch (v->kind()) {
        case InspectNode::Kind::text:
            return "\"" + v->as_text() + "\"";
        case InspectNode::Kind::integer:
            return std::to_string(v->as_integer());
        default:
            return "?";
        }
    };
    return d.path + ": " + value(d.before) + " -> " + value(d.after);
}

// A failed comparison yields an empty list, so a search for an expected line fails instead of
// reading a result that is not there.
std::vector<std::string> lines(const Result<ImageDiff>& diff) {
    std::vector<std::string> out;
    if (!diff) return out;
    for (const FieldDifference& d : diff->differences)
        out.push_back(line(d));
    return out;
}

// The whole line must match, including the path and both values.
bool has(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

TEST(ImageDiffTest, NamesEveryChangedFieldAndMasksSecrets) {
    test::TempDir a, b;
    a.write("ParGen.xml", settings("1883", "old-secret"));
    a.write("MQTT_Set_Topic.xml", topics("{&quot;s&quot;:$STATUS$}", 1));
    a.write("DALI2_Access.xml", rules("1000"));
    b.write("ParGen.xml", settings("1884", "new-secret"));
    b.write("MQTT_Set_Topic.xml", topics("{&quot;s&quot;:$VALUE$}", 2));
    b.write("DALI2_Access.xml", rules("500"));

    // The folder is compiled twice on purpose: equal input must give no difference at all, which
    // also means an unchanged password is not listed.
    const Result<ImageDiff> same = diff_images(compiled(a.path()), compiled(a.path()), false);
    ASSERT_TRUE(same) << same.reason();
    EXPECT_TRUE(same->differences.empty());

    // With false as the last argument the password change is still reported, but both of its sides
    // read as asterisks.
    const Result<ImageDiff> masked = diff_images(compiled(a.path()), compiled(b.path()), false);
    ASSERT_TRUE(masked) << masked.reason();
    const auto got = lines(masked);
    // Row indexes count from 0. The second topic exists only in b, so its old side is (none). The
    // XML entities in the templates have become plain quotes by now.
    for (const char* expected : {
             "bank2 Server_Port: 1883 -> 1884",
             "bank2 publish_topics[0].Output_Template: \"{\"s\":$STATUS$}\" -> \"{\"s\":$VALUE$}\"",
             "bank2 publish_topics[1].Publish_Topic: (none) -> \"t1\"",
             "bank3 rules[0].TimeSend: 1000 -> 500",
             "bank2 Connect_Data.Password: \"********\" -> \"********\"",
         })
        EXPECT_TRUE(has(got, expected)) << expected;
    // Both passwords contain the word secret, so this one search catches the old and the new value
    // in any line.
    for (const std::string& l : got) {
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;
    }
    // The difference carries a flag of its own, so a caller can tell a masked value from a field
    // that really holds asterisks.
    const auto password = std::find_if(masked->differences.begin(), masked->differences.end(),
                                       [](auto& d) { return d.secret; });
    ASSERT_NE(password, masked->differences.end());

    const auto shown = lines(diff_images(compiled(a.path()), compiled(b.path()), true));
    EXPECT_TRUE(has(shown, "bank2 Connect_Data.Password: \"old-secret\" -> \"new-secret\""));
}

TEST(ImageDiffTest, ReadsBankFoldersAndCompilesProjects) {
    test::TempDir project;
    project.write("ParGen.xml", settings("1883", ""));
    // The banks are written with port 1883 before the settings change to 2000, so the two loads
    // below must disagree if each reads its own source.
    ASSERT_TRUE(write_bank_files(project.path(), compiled(project.path())));
    // The bin folder is read as it stands; the project folder is compiled anew.
    project.write("ParGen.xml", settings("2000", ""));
    const Result<ImageSet> flashed = load_image_set(project.path() / "bin");
    const Result<ImageSet> now = load_image_set(project.path());
    ASSERT_TRUE(flashed) << flashed.reason();
    ASSERT_TRUE(now) << now.reason();
    EXPECT_NE(flashed->description.find("bank files"), std::string::npos);
    EXPECT_NE(now->description.find("compiled"), std::string::npos);
    EXPECT_TRUE(has(lines(diff_images(flashed->images, now->images, false)),
                    "bank2 Server_Port: 1883 -> 2000"));

    // One missing bank file makes the whole set fail to load.
    fs::remove(project.path() / "bin" / "bank2.bin");
    EXPECT_FALSE(load_image_set(project.path() / "bin"));
    // The root element is left unclosed, so the compile fails and the load with it.
    project.write("ParGen.xml", "<Par_Gen>");
    EXPECT_FALSE(load_image_set(project.path()));
}

// The same project gives the same bytes in every locale, whatever the C library's number
// formatting and the decimal separator would be.
TEST(ImageDiffTest, CompileIsReproducibleAcrossLocales) {
    test::TempDir project, locales;
    bench::write_maximal_project(project.path());
    const BankImages reference = compiled(project.path());
    // A second compile under the unchanged locale comes first, so that a later mismatch points to
    // the locale and not to output that varies from run to run.
    EXPECT_EQ(compiled(project.path()).bank2, reference.bank2);

#ifdef _WIN32
    // The C runtime's own German locale; the C++ library knows only "C" there.
    if (!std::setlocale(LC_ALL, "German_Germany.1252")) GTEST_SKIP() << "no German locale";
    // Proves that the locale is really in force; with a decimal point the comparison below would
    // show nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const BankImages german = compiled(project.path());
    std::setlocale(LC_ALL, "C");
#else
    // The locale is built into a temporary folder, so it need not be installed on the machine. The
    // quotes keep a path with blanks in one piece for the shell.
    const std::string made = "localedef -i de_DE -f UTF-8 '" +
                             (locales.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) GTEST_SKIP() << "no de_DE locale source on this machine";
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    // LOCPATH has to be set before this call, as the C library looks there for the locale just
    // built.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Streams take the C++ global locale when they are created, so it is switched as well as the C
    // one.
    const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
    const BankImages german = compiled(project.path());
    // Both locales are put back before the comparisons, so that later tests in the same process do
    // not run with a decimal comma.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
#endif
    EXPECT_EQ(german.bank1, reference.bank1);
    EXPECT_EQ(german.bank2, reference.bank2);
    EXPECT_EQ(german.bank3, reference.bank3);
}

} // namespace
} // namespace corvane::core
