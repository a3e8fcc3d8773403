// corvane-cli inspect, run as a separate program on bank files written by a real compile.

#include "core/image/compiler.h"
#include "core/image/memory_map.h"
#include "inspect_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_command.h"

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using corvane::test::TempDir;
using testing::HasSubstr;
using testing::Not;

// Before each test the fixture compiles the full test project and writes its bank files. The tests
// then start the command-line program through run() and compare its exit code, standard output and
// standard error, which this struct holds together. Code 0 goes with a complete listing, 1 with a
// file that could not be shown and 2 with wrong usage. The expected values come from the XML texts
// in inspect_fixture.cpp, so a change there needs a matching change here.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps every byte as it is, which matters for the bank images that are copied through
// here. A file that cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quoted(const fs::path& path) {
    return corvane::test::shell_quoted(path);
}

class CliInspect : public testing::Test {
protected:
    // A compile error throws and a failed write is a fatal failure. In both cases GoogleTest
    // leaves out the test body, so no test calls bank_ while it is still empty.
    void SetUp() override {
        const corvane::core::BankImages images = corvane::test::compile_full_project(project_);
        ASSERT_TRUE(corvane::core::write_bank_files(project_.path(), images));
        bank_ = [this](int n) { return corvane::core::bank_path(project_.path(), n); };
    }

    // Runs corvane-cli with arguments already quoted for the shell.
    CliRun run(const std::string& arguments) const {
        // Each run uses the same two files, so their contents are copied into the result and an
        // earlier CliRun stays usable after the next run. They lie in capture_, apart from the
        // project's own files.
        const fs::path out = capture_.path() / "out";
        const fs::path err = capture_.path() / "err";
        CliRun result;
        result.code = corvane::test::run_command(CORVANE_CLI_PATH, arguments, out, err);
        result.out = read_all(out);
        result.err = read_all(err);
        return result;
    }

    std::string all_banks() const {
        return quoted(bank_(1)) + " " + quoted(bank_(2)) + " " + quoted(bank_(3));
    }

    TempDir project_;
    TempDir capture_;
    std::function<fs::path(int)> bank_;
};

TEST_F(CliInspect, TextListingHeadsEachFileAndIndentsItsFields) {
    const CliRun result = run("inspect " + all_banks());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& out = result.out;
    // With position 0, rfind can match only at the very start, so this also proves that nothing is
    // printed before the first heading.
    EXPECT_EQ(out.rfind(bank_(1).string() + "\n  bank: 1\n  size: 2048\n", 0), 0u) << out;
    // The two line breaks in front of the path demand an empty line between one file's fields and
    // the next heading.
    EXPECT_THAT(out, HasSubstr("\n\n" + bank_(2).string() + "\n  bank: 2\n"));
    EXPECT_THAT(out, HasSubstr("\n\n" + bank_(3).string() + "\n  bank: 3\n"));
    EXPECT_THAT(out, HasSubstr("\n  Device_IP: \"10.1.2.3\"\n"));
    EXPECT_THAT(
        out, HasSubstr("\n  DALI_Option_Flags: 0x00030000 (DALI scan disabled, DALI-2 enabled)\n"));
    EXPECT_THAT(out, HasSubstr("\n  MQTT_Image_Add: 0x00080000\n"));
    EXPECT_THAT(out, HasSubstr("\n  Checksum:\n    stored: 0x"));
    EXPECT_THAT(out, HasSubstr("\n  Connect_Data:\n    Struct_ID: \"MQTC\"\n"));
    EXPECT_THAT(out, HasSubstr("\n  publish_topics:\n    - Description: \"Lamp one\"\n"
                               "      Publish_Topic: \"lamp/1\"\n"));
    // Channel="TAB003" of the first published row comes back as 0x8000 + 3 = 32771; the JSON test
    // checks the same number as 0x8003.
    EXPECT_THAT(out, HasSubstr("\n      Position: 32771 (TAB003)\n"));
    EXPECT_THAT(out, HasSubstr("\n      Options: 0x00000005 (on-change, on-timer)\n"));
    EXPECT_THAT(out, HasSubstr("\n      Input_Template: \"{\\\"v\\\":$VALUE$}\"\n"));
    // Bank 3 takes its rule count from the bank 1 of the same folder.
    EXPECT_THAT(
        out, HasSubstr("\n  rule_count: 2\n  rule_count_from: \"DALI2_Rule_Count of bank 1\"\n"));
    EXPECT_THAT(out, HasSubstr("\n      Rule_Flags: 0x01 (NumBytes 2)\n"));
    EXPECT_THAT(out, HasSubstr("\n      Value: 0.1\n"));
    EXPECT_THAT(out, HasSubstr("\n  devices:\n    - short_address: 5\n"
                               "      flags: 0x8010 (enabled, recall old value)\n"));
}

TEST_F(CliInspect, JsonHoldsOneObjectPerFileWithTheSameMembers) {
    const CliRun result = run("inspect --json " + all_banks());
    ASSERT_EQ(result.code, 0) << result.err;
    const nlohmann::json files = nlohmann::json::parse(result.out);
    ASSERT_TRUE(files.is_array());
    ASSERT_EQ(files.size(), 3u);

    const nlohmann::json& bank1 = files[0];
    EXPECT_EQ(bank1["file"], bank_(1).string());
    EXPECT_EQ(bank1["bank"], 1);
    EXPECT_EQ(bank1["Device_IP"], "10.1.2.3");
    EXPECT_EQ(bank1["MQTT_Image_Add"], 0x80000);
    // A list of plain strings becomes a JSON array here, while the list of name and value pairs
    // compared with Position below becomes an object.
    EXPECT_EQ(bank1["DALI_Option_Flags"]["flags"],
              nlohmann::json({"DALI scan disabled", "DALI-2 enabled"}));
    EXPECT_EQ(bank1["Checksum"]["valid"], true);

    const nlohmann::json& bank2 = files[1];
    EXPECT_EQ(bank2["Server_Address"], "broker.local");
    EXPECT_EQ(bank2["Connect_Data"]["Password"], "********");
    EXPECT_EQ(bank2["subscriptions"].size(), 2u);
    EXPECT_EQ(bank2["publish_topics"][0]["Position"],
              nlohmann::json({{"value", 0x8003}, {"name", "TAB003"}}));
    EXPECT_EQ(bank2["publish_topics"][1]["Type_Data"]["name"], "SINT");

    const nlohmann::json& bank3 = files[2];
    EXPECT_EQ(bank3["rule_count"], 2);
    EXPECT_EQ(bank3["rules"][0]["Type"]["name"], "Push Button");
    // EXPECT_DOUBLE_EQ allows a difference of only a few units in the last place, so a float
    // merely widened to double, about 0.1000000015, would fail.
    EXPECT_DOUBLE_EQ(bank3["functions"][0]["Value"].get<double>(), 0.1);
    // Device 63 has no entry of its own in full_dali, only a MIN_MAN_VALUE one; that is enough to
    // list it after device 5.
    EXPECT_EQ(bank3["devices"][1]["short_address"], 63);
}

TEST_F(CliInspect, SecretsAreMaskedUnlessAskedFor) {
    struct Case {
        const char* options;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    // Each non-empty option text ends with a blank because the quoted path is appended directly.
    // The line break inside the key is expected as a backslash and an n. With --show-secrets the
    // mask must not appear at all, so a single field left masked fails the case.
    for (const Case& c : {
             Case{"",
                  {"Password: \"********\"", "TLS_Client_Key: \"********\""},
                  {"s3cret", "-----KEY-----", "keypass"}},
             Case{"--show-secrets ",
                  {"Password: \"s3cret\"", "TLS_Client_Key: \"-----KEY-----\\nabc\"",
                   "TLS_Client_Key_Pass: \"keypass\""},
                  {"********"}},
             Case{"--json --show-secrets ", {"\"Password\": \"s3cret\""}, {"********"}},
         }) {
        const CliRun result = run(std::string("inspect ") + c.options + quoted(bank_(2)));
        ASSERT_EQ(result.code, 0) << result.err;
        for (const char* text : c.shown)
            EXPECT_THAT(result.out, HasSubstr(text)) << c.options;
        for (const char* text : c.hidden) {
            EXPECT_THAT(result.out, Not(HasSubstr(text))) << c.options;
        }
    }
}

TEST_F(CliInspect, ADamagedFileFailsWithItsNameWhileTheOthersAreStillPrinted) {
    std::string bank1 = read_all(bank_(1));
    // Adding 1 changes the byte whatever it was, even 0xFF, which becomes 0x00. The stored
    // checksum is not rewritten, so the file must fail on it.
    bank1[0x28] = static_cast<char>(bank1[0x28] + 1);
    const fs::path damaged = project_.write("damaged/bank1.bin", bank1);

    const CliRun text = run("inspect " + quoted(damaged) + " " + quoted(bank_(2)));
    EXPECT_EQ(text.code, 1);
    EXPECT_THAT(text.err, HasSubstr("error: " + damaged.string() + ": Checksum"));
    EXPECT_THAT(text.out, Not(HasSubstr(damaged.string())));
    EXPECT_THAT(text.out, HasSubstr(bank_(2).string() + "\n  bank: 2\n"));

    const fs::path truncated =
        project_.write("damaged/bank3.bin", read_all(bank_(3)).substr(0, 8000));
    const CliRun json = run("inspect --json " + quoted(bank_(1)) + " " + quoted(truncated));
    EXPECT_EQ(json.code, 1);
    EXPECT_THAT(json.err, HasSubstr(truncated.string()));
    // Unlike the text listing, which leaves the damaged file out of standard output, JSON keeps an
    // object for it at its argument's position, with its name and the error. The output must parse
    // even though the exit code is 1.
    const nlohmann::json files = nlohmann::json::parse(json.out);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["bank"], 1);
    EXPECT_FALSE(files[0].contains("error"));
    EXPECT_EQ(files[1]["file"], truncated.string());
    EXPECT_THAT(files[1]["error"].get<std::string>(), HasSubstr("8358"));
}

TEST_F(CliInspect, TheBankComesFromTheNameOrFromTheOption) {
    const fs::path renamed = project_.write("copy.bin", read_all(bank_(3)));
    const CliRun unnamed = run("inspect " + quoted(renamed));
    EXPECT_EQ(unnamed.code, 1);
    EXPECT_THAT(unnamed.err, HasSubstr(renamed.string()));
    EXPECT_THAT(unnamed.err, HasSubstr("--bank"));

    const CliRun forced = run("inspect --bank 3 " + quoted(renamed));
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_THAT(forced.out, HasSubstr("\n  bank: 3\n"));
    // Alone, bank 3 shows its rules up to the last one in use.
    EXPECT_THAT(forced.out, HasSubstr("rule_count_from: \"last non-zero rule entry\""));

    // This name does contain a bank number, so the failure comes from the absent file and not from
    // an unknown bank. It counts as a failed file, code 1, not as wrong usage.
    const CliRun missing = run("inspect " + quoted(project_.path() / "bin" / "nothere-bank2.bin"));
    EXPECT_EQ(missing.code, 1);
    EXPECT_THAT(missing.err, HasSubstr("nothere-bank2.bin"));
}

TEST_F(CliInspect, ASpecialFileIsRefusedAtOnceWhileTheOthersAreStillPrinted) {
    const fs::path odd = project_ / "odd" / "bank2.bin";
    // Every round puts another kind of special file at the same path, listed before a good bank 1,
    // so the refusal must not end the run early.
    for (const auto& c : corvane::test::special_file_cases) {
        SCOPED_TRACE(c.what);
        corvane::test::make_special_file(c.kind, odd,
                                         corvane::core::memory_map::mqtt_image_max_size);
        const CliRun result = run("inspect " + quoted(odd) + " " + quoted(bank_(1)));
        EXPECT_EQ(result.code, 1);
        EXPECT_THAT(result.err, HasSubstr(odd.string()));
        EXPECT_THAT(result.err, HasSubstr(c.reason));
        EXPECT_THAT(result.out, HasSubstr("bank: 1"));
    }
    // This uses the file that the last round left behind, so the oversized case must stay last in
    // special_file_cases. It is one byte over the limit: 131072 + 1 = 131073.
    const CliRun sized = run("inspect " + quoted(odd));
    EXPECT_THAT(sized.err, HasSubstr("it has 131073 bytes, more than the 131072"));
}

TEST_F(CliInspect, WrongUsageExitsWithTwo) {
    // The cases are a bank outside 1 to 3, a bank that is no number, no file at all and an unknown
    // option. The lone "inspect" is made a std::string because all elements of the braced list
    // must have one type.
    for (const std::string& arguments :
         {"inspect --bank 4 " + quoted(bank_(1)), "inspect --bank x " + quoted(bank_(1)),
          std::string("inspect"), "inspect --no-such-option " + quoted(bank_(1))}) {
        const CliRun result = run(arguments);
        EXPECT_EQ(result.code, 2) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
        EXPECT_NE(result.err, "") << arguments;
    }
}

} // namespace
