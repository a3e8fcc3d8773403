// Decoding of bank 1, the general-parameter record.

#include "core/image/bank_inspect.h"
#include "core/image/gen_param.h"
#include "inspect_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using corvane::core::Bytes;
using corvane::core::inspect_bank1;
using corvane::core::InspectNode;
using corvane::test::compile_files;
using corvane::test::integer_at;
using corvane::test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;
namespace gp = corvane::core::gen_param_layout;

// Compiles small projects in a temporary folder, decodes the resulting bank 1 and compares the
// tree with known values. The record carries a checksum over its bytes, so a test that patches a
// byte must call reseal_bank1 before decoding, unless the refusal itself is what it checks. A
// wrong size or checksum gives an error with a reason, while unexpected fixed values give a
// decoded tree with a warnings list.
TEST(InspectBank1, EmptyProjectShowsTheResetRecordAndAVerifiedChecksum) {
    TempDir folder;
    const Bytes bank1 = compile_files(folder, {}).bank1;
    const auto result = inspect_bank1(bank1);
    ASSERT_TRUE(result) << result.reason();
    const InspectNode& tree = (*result);
    EXPECT_EQ(integer_at(tree, "bank"), 1);
    EXPECT_EQ(integer_at(tree, "size"), 2048);
    EXPECT_EQ(tree.at("Device_IP").as_text(), "192.168.2.205");
    EXPECT_EQ(tree.at("Subnet_Mask").as_text(), "255.255.255.0");
    EXPECT_EQ(tree.at("Gateway").as_text(), "255.255.255.255");
    EXPECT_EQ(tree.at("DNS_Server").as_text(), "0.0.0.0");
    EXPECT_EQ(integer_at(tree, "DALI_Console_Port"), 10001);
    EXPECT_EQ(integer_at(tree, "MQTT_Image_Add"), 0x80000);
    EXPECT_EQ(tree.at("MQTT_Image_Add").format(), InspectNode::Format::hex32);
    // The next two addresses are measured from this one: the functions lie 0x1400 bytes after the
    // rules and the device flags 0x2000 bytes after them.
    EXPECT_EQ(integer_at(tree, "DALI2_Rules_Add"), 0xA0000);
    EXPECT_EQ(integer_at(tree, "DALI2_Functions_Add"), 0xA1400);
    EXPECT_EQ(integer_at(tree, "DALI_Device_Flags_Add"), 0xA2000);
    EXPECT_EQ(integer_at(tree, "DALI2_Rule_Count"), 0);

    const InspectNode& family = tree.at("family_constants");
    EXPECT_EQ(integer_at(family, "0x000"), 250000);
    EXPECT_EQ(integer_at(family, "0x00C"), 9600);
    EXPECT_EQ(integer_at(family, "0x036"), 10001);
    EXPECT_EQ(family.at("0x1B4").items().size(), 8u);
    EXPECT_EQ(family.at("0x1B4").at(7).as_integer(), 8);

    const InspectNode& checksum = tree.at("Checksum");
    EXPECT_EQ(integer_at(checksum, "stored"), 0xDDC);
    EXPECT_EQ(integer_at(checksum, "computed"), 0xDDC);
    EXPECT_TRUE(checksum.at("valid").as_bool());
    // With nothing to warn about the node is absent, not an empty list, so find is asked and
    // nullptr is the good answer.
    EXPECT_EQ(tree.find("warnings"), nullptr);
}

TEST(InspectBank1, SettingsAreDecodedDottedAndCounted) {
    TempDir folder;
    const Bytes bank1 = corvane::test::compile_full_project(folder).bank1;
    const auto result = inspect_bank1(bank1);
    ASSERT_TRUE(result) << result.reason();
    const InspectNode& tree = (*result);
    EXPECT_EQ(tree.at("Device_IP").as_text(), "10.1.2.3");
    EXPECT_EQ(tree.at("Gateway").as_text(), "10.1.2.254");
    EXPECT_EQ(tree.at("DNS_Server").as_text(), "9.9.9.9");
    EXPECT_EQ(integer_at(tree, "DALI_Console_Port"), 12000);
    // The project also has a disabled rule row, which gets no entry and so is not part of this
    // count.
    EXPECT_EQ(integer_at(tree, "DALI2_Rule_Count"), 2);
    EXPECT_EQ(integer_at(tree, "DALI2_Position_Count"), 4);
    EXPECT_EQ(tree.find("warnings"), nullptr);
}

struct OptionCase {
    const char* name; // the case's part of the test name
    const char* pargen_elements;
    std::uint32_t bits; // extra bits patched in after the compile
    // Signed but 64 bits wide, so that a word with its top bit set, such as 0x80030001, stays
    // positive.
    std::int64_t value;
    std::vector<std::string> names;
};

class InspectBank1Options : public testing::TestWithParam<OptionCase> {};

TEST_P(InspectBank1Options, OptionFlagsAreNamedAndUnknownBitsShownInHex) {
    const OptionCase& c = GetParam();
    TempDir folder;
    Bytes bank1 =
        compile_files(folder, std::string("<ParGen>") + c.pargen_elements + "</ParGen>").bank1;
    if (c.bits != 0) {
        const std::uint32_t flags = corvane::core::load_u32(bank1.data() + gp::DALI_Option_Flags);
        // OR keeps what the compiler set: 0x00030000 with 0x80000001 gives 0x80030001, whose two
        // stray bits come back as one text after the known names.
        corvane::test::put_u32(bank1, gp::DALI_Option_Flags, flags | c.bits);
        // The patch changes the byte sum, and without a new checksum the decoder would refuse the
        // record before its flags could be checked.
        corvane::test::reseal_bank1(bank1);
    }
    const auto result = inspect_bank1(bank1);
    ASSERT_TRUE(result) << result.reason();
    const InspectNode& flags = result->at("DALI_Option_Flags");
    EXPECT_EQ(flags.as_integer(), c.value);
    EXPECT_EQ(flags.naming(), InspectNode::Naming::flags);
    EXPECT_EQ(flags.names(), c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InspectBank1Options,
    testing::Values(OptionCase{"None", "", 0, 0, {}},
                    OptionCase{"ScanDisabled",
                               "<DALI_DISABLE_SCAN>1</DALI_DISABLE_SCAN>",
                               0,
                               0x10000,
                               {"DALI scan disabled"}},
                    OptionCase{"Dali2Enabled",
                               "<DALI_ENABLE_DALI_2>1</DALI_ENABLE_DALI_2>",
                               0,
                               0x20000,
                               {"DALI-2 enabled"}},
                    OptionCase{
                        "BothAndUnknownBits",
                        "<DALI_DISABLE_SCAN>1</DALI_DISABLE_SCAN>"
                        "<DALI_ENABLE_DALI_2>1</DALI_ENABLE_DALI_2>",
                        0x80000001u,
                        0x80030001,
                        {"DALI scan disabled", "DALI-2 enabled", "unknown bits 0x80000001"}}),
    // Named by the case: a name printed from the bytes would hold heap addresses, which differ
    // between the run that lists the tests and the one that runs them.
    [](const testing::TestParamInfo<OptionCase>& option) {
        return std::string(option.param.name);
    });

TEST(InspectBank1, AChecksumMismatchIsAnErrorNamingBothValues) {
    TempDir folder;
    Bytes bank1 = compile_files(folder, {}).bank1;
    bank1[gp::Device_IP] += 1; // the sum grows by one, the stored checksum does not
    const auto result = inspect_bank1(bank1);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.reason(), HasSubstr("Checksum"));
    EXPECT_THAT(result.reason(), HasSubstr("0x00000DDC"));
    EXPECT_THAT(result.reason(), HasSubstr("0x00000DDD"));
}

TEST(InspectBank1, AnySizeButTheRecordSizeIsAnError) {
    TempDir folder;
    const Bytes good = compile_files(folder, {}).bank1;
    for (const std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{2047},
                                   std::size_t{2049}, std::size_t{4096}}) {
        Bytes bytes = good;
        // The two longer sizes still begin with a complete valid record, so they show that extra
        // bytes are refused too, not ignored.
        bytes.resize(size, 0);
        const auto result = inspect_bank1(bytes);
        EXPECT_FALSE(result) << size;
        EXPECT_THAT(result.reason(), HasSubstr("2048")) << size;
        EXPECT_THAT(result.reason(), HasSubstr(std::to_string(size))) << size;
    }
}

TEST(InspectBank1, UnexpectedFixedValuesAreWarnedAboutButStillDecoded) {
    TempDir folder;
    Bytes bank1 = compile_files(folder, {}).bank1;
    corvane::test::put_u32(bank1, 0x00C, 19200);                // a family constant
    bank1[0x100] = 0x5A;                                        // a byte no field owns
    corvane::test::put_u32(bank1, gp::MQTT_Image_Add, 0x90000); // the wrong image address
    // Resealed after the last patch, so that the three oddities reach the decoder as warnings and
    // not as a checksum error.
    corvane::test::reseal_bank1(bank1);
    const auto result = inspect_bank1(bank1);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(result->at("family_constants").at("0x00C").as_integer(), 19200);
    const InspectNode* warnings = result->find("warnings");
    ASSERT_NE(warnings, nullptr);
    std::vector<std::string> texts;
    for (const InspectNode& item : warnings->items())
        texts.push_back(item.as_text());
    // ElementsAre asks for exactly these three in this order, which is the decoder's and not the
    // order of the patches above.
    EXPECT_THAT(texts,
                ElementsAre(HasSubstr("MQTT_Image_Add is 0x00090000"),
                            HasSubstr("0x00C is 19200, not 9600"), HasSubstr("first at 0x100")));
}

} // namespace
