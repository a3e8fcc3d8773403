// Decoding of bank 3, the DALI image, and of which bank a file name stands for.

#include "core/image/bank_inspect.h"
#include "core/image/dali_image.h"
#include "inspect_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

namespace {

using corvane::core::Bytes;
using corvane::core::inspect_bank3;
using corvane::core::InspectNode;
using corvane::core::InspectOptions;
using corvane::test::compile_full_project;
using corvane::test::integer_at;
using corvane::test::put_u16;
using corvane::test::put_u32;
using corvane::test::TempDir;
using testing::HasSubstr;
namespace dl = corvane::core::dali_layout;

// Decodes the DALI image, which holds rules, functions and device flags, and checks names, entry
// numbers and warnings. Some tests use the compiled full project, others a zero-filled image of
// this size with a few bytes set by hand, which works because no checksum has to match. The rule
// count comes from bank 1 through the options, or the decoder works it out from the last non-zero
// entry. Misplaced values are warned about and the tree is still returned, while a wrong size is
// refused. The last tests map file names and numbers to banks.
constexpr std::size_t image_size = 8358;

// Puts a placeholder text in place of a missing name, so that a table of cases can expect no name
// in the same way as a name, as code 81 does below.
std::string name_at(const InspectNode& node, const char* key) {
    const auto& names = node.at(key).names();
    return names.empty() ? std::string("<none>") : names.front();
}

std::vector<std::string> warnings_of(const InspectNode& tree) {
    std::vector<std::string> texts;
    if (const InspectNode* warnings = tree.find("warnings")) {
        for (const InspectNode& item : warnings->items())
            texts.push_back(item.as_text());
    }
    return texts;
}

// Stands for the DALI2_Rule_Count of bank 1, which the caller has to hand over; with default
// options the decoder counts for itself.
InspectOptions with_rule_count(std::uint32_t count) {
    InspectOptions options;
    options.dali2_rule_count = count;
    return options;
}

class InspectBank3 : public testing::Test {
protected:
    void SetUp() override { bank3_ = compile_full_project(folder_).bank3; }

    TempDir folder_;
    Bytes bank3_;
};

TEST_F(InspectBank3, RulesUnpackTheirInputAndNameTypeAndEvent) {
    const auto result = inspect_bank3(bank3_, with_rule_count(2));
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(integer_at((*result), "rule_count"), 2);
    EXPECT_EQ(result->at("rule_count_from").as_text(), "DALI2_Rule_Count of bank 1");
    const InspectNode& rules = result->at("rules");
    ASSERT_EQ(rules.items().size(), 2u);

    const InspectNode& sensor = rules.at(0);
    EXPECT_EQ(integer_at(sensor, "Packed_Input"), 0x20144501);
    EXPECT_EQ(integer_at(sensor, "Instance"), 1);
    EXPECT_EQ(integer_at(sensor, "ChannelNumber"), 5);
    EXPECT_EQ(name_at(sensor, "DeviceSensor"), "Sensor");
    EXPECT_EQ(name_at(sensor, "Type"), "Push Button");
    EXPECT_EQ(integer_at(sensor, "Event"), 2);
    EXPECT_EQ(name_at(sensor, "Event"), "Short Press");
    EXPECT_EQ(sensor.at("Rule_Flags").names(), std::vector<std::string>{"NumBytes 2"});
    EXPECT_EQ(integer_at(sensor, "TimeSend"), 100);
    EXPECT_EQ(integer_at(sensor, "TimeOut"), 200);
    EXPECT_EQ(integer_at(sensor, "Position"), 3);
    EXPECT_EQ(integer_at(sensor, "Command"), 9);
    EXPECT_EQ(integer_at(sensor, "Function"), 1);

    // The disabled row takes no entry, so the second enabled rule is entry 1.
    const InspectNode& lamp = rules.at(1);
    EXPECT_EQ(integer_at(lamp, "entry"), 1);
    EXPECT_EQ(name_at(lamp, "DeviceSensor"), "Device");
    EXPECT_EQ(name_at(lamp, "Type"), "Led Lamp");
    EXPECT_EQ(integer_at(lamp, "ChannelNumber"), 63);
    EXPECT_TRUE(lamp.at("Rule_Flags").names().empty());
    EXPECT_EQ(integer_at(lamp, "Function"), 2);
    EXPECT_TRUE(warnings_of((*result)).empty());
}

TEST_F(InspectBank3, FunctionsStartAtEntryOneWithTargetsNamed) {
    const auto result = inspect_bank3(bank3_);
    ASSERT_TRUE(result) << result.reason();
    const InspectNode& functions = result->at("functions");
    ASSERT_EQ(functions.items().size(), 2u);
    // Entry 0 is reserved, so the first listed item is entry 1. Next_Function is an entry number
    // too: 2 is the item at list index 1.
    const InspectNode& set_out = functions.at(0);
    EXPECT_EQ(integer_at(set_out, "entry"), 1);
    EXPECT_EQ(integer_at(set_out, "Next_Function"), 2);
    EXPECT_EQ(name_at(set_out, "Function"), "Set Out");
    EXPECT_EQ(name_at(set_out, "Condition"), "When Equal to Value");
    // Widened directly, the stored float would be about 0.1000000015, which EXPECT_DOUBLE_EQ does
    // not accept as 0.1.
    EXPECT_DOUBLE_EQ(set_out.at("Value").as_real(), 0.1); // shortest form of the stored float
    EXPECT_EQ(integer_at(set_out, "Channel"), 66);
    EXPECT_EQ(name_at(set_out, "Channel"), "DALI Group 3");
    EXPECT_EQ(integer_at(set_out, "Val"), 7);
    const InspectNode& toggle = functions.at(1);
    EXPECT_EQ(name_at(toggle, "Function"), "Toggle");
    EXPECT_DOUBLE_EQ(toggle.at("Value").as_real(), 12.0);
    EXPECT_EQ(name_at(toggle, "Channel"), "DALI Broadcast");
}

TEST_F(InspectBank3, OnlyDevicesWithFlagsAreListedWithTheirFlagsNamed) {
    const auto result = inspect_bank3(bank3_);
    ASSERT_TRUE(result) << result.reason();
    const InspectNode& devices = result->at("devices");
    ASSERT_EQ(devices.items().size(), 2u);
    EXPECT_EQ(integer_at(devices.at(0), "short_address"), 5);
    EXPECT_EQ(integer_at(devices.at(0), "flags"), 0x8010);
    EXPECT_EQ(devices.at(0).at("flags").names(),
              (std::vector<std::string>{"enabled", "recall old value"}));
    EXPECT_EQ(integer_at(devices.at(1), "short_address"), 63);
    EXPECT_EQ(devices.at(1).at("flags").names(), std::vector<std::string>{"min-max value"});
}

TEST(InspectBank3Codes, FunctionTargetsAndDeviceFlagsAreNamedAcrossTheirRanges) {
    struct Target {
        std::uint8_t code;
        const char* name;
    };
    // The codes sit at the edges of each range: 0 to 63 are channels, 64 to 79 are groups 1 to 16,
    // 80 is broadcast, and 81 has no name but still decodes.
    for (const Target& t :
         {Target{0, "DALI Channel 0"}, Target{63, "DALI Channel 63"}, Target{64, "DALI Group 1"},
          Target{79, "DALI Group 16"}, Target{80, "DALI Broadcast"}, Target{81, "<none>"}}) {
        Bytes bytes(image_size, 0);
        // One function size past the start is entry 1, which skips the reserved entry 0.
        const std::size_t entry = dl::functions_offset + dl::function_size;
        bytes[entry + 1] = 20; // any function, so the entry is in use
        bytes[entry + 8] = t.code;
        const auto result = inspect_bank3(bytes);
        ASSERT_TRUE(result) << result.reason();
        // The plus widens the code to int; as a uint8_t the stream would print it as a character.
        EXPECT_EQ(name_at(result->at("functions").at(0), "Channel"), t.name) << +t.code;
    }

    Bytes bytes(image_size, 0);
    // The 4 skips the word before the flags and 2 * 7 reaches the 16-bit entry of address 7. Of
    // the six bits in 0x801F five have names, and 0x0002 is left over as unknown.
    put_u16(bytes, dl::device_flags_offset + 4 + 2 * 7, 0x801F);
    const auto result = inspect_bank3(bytes);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(result->at("devices").at(0).at("flags").names(),
              (std::vector<std::string>{"enabled", "start break", "min-max value", "recall min-max",
                                        "recall old value", "unknown bits 0x0002"}));
}

TEST_F(InspectBank3, WithoutARuleCountTheRulesRunToTheLastNonZeroEntry) {
    put_u32(bank3_, 5 * dl::rule_size + 4, 1); // a TimeSend in entry 5, entries 2..4 empty
    const auto result = inspect_bank3(bank3_);
    ASSERT_TRUE(result) << result.reason();
    // The last non-zero entry has index 5, so the count is 6, and the empty entries 2 to 4 are
    // listed too, without a warning.
    EXPECT_EQ(integer_at((*result), "rule_count"), 6);
    EXPECT_EQ(result->at("rule_count_from").as_text(), "last non-zero rule entry");
    EXPECT_EQ(result->at("rules").items().size(), 6u);
    EXPECT_TRUE(warnings_of((*result)).empty());
}

TEST_F(InspectBank3, RulesBeyondTheGivenCountAreWarnedAboutNotShown) {
    const auto result = inspect_bank3(bank3_, with_rule_count(1));
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(result->at("rules").items().size(), 1u);
    // The compiled image holds two rules, so a count of 1 leaves entry 1 outside: it draws a
    // warning and does not appear in the list.
    EXPECT_THAT(warnings_of((*result)),
                testing::ElementsAre(HasSubstr("rule entry 1 is not 0 but lies beyond")));

    // A count above the table's capacity is cut to dl::rule_count with a warning and no error, so
    // the rules can still be read.
    const auto too_many = inspect_bank3(bank3_, with_rule_count(300));
    ASSERT_TRUE(too_many) << too_many.reason();
    EXPECT_EQ(too_many->at("rules").items().size(), dl::rule_count);
    EXPECT_THAT(warnings_of((*too_many)),
                testing::ElementsAre(HasSubstr("DALI2_Rule_Count 300 exceeds")));
}

TEST_F(InspectBank3, BytesThatMustBeZeroAreWarnedAbout) {
    struct Case {
        std::size_t offset;
        const char* warning;
    };
    // Each offset picks a byte that is zero in the compiled image: a reserved one, one in the word
    // before the flags, or one in a flag entry above address 63.
    for (const Case& c : {
             Case{dl::functions_offset + 5, "function entry 0 is reserved"},
             Case{dl::functions_offset + dl::function_size + 3, "function entry 1: the reserved"},
             Case{15, "rule entry 0: the reserved byte 15"},
             Case{dl::device_flags_offset + 1, "the word before the device flags is 0x00000100"},
             Case{dl::device_flags_offset + 4 + 2 * 64, "device-flag entry 64 is 0x0001"},
             Case{dl::device_flags_offset + 4 + 2 * 80 + 1, "device-flag entry 80 is 0x0100"},
         }) {
        Bytes bytes = bank3_;
        // Words are little-endian, so bit 0 of an entry's second byte shows as 0x0100, while in
        // the first byte it shows as 0x0001.
        bytes[c.offset] |= 1;
        const auto result = inspect_bank3(bytes, with_rule_count(2));
        ASSERT_TRUE(result) << result.reason();
        EXPECT_THAT(warnings_of((*result)), testing::ElementsAre(HasSubstr(c.warning))) << c.offset;
    }
}

TEST_F(InspectBank3, AnImageOfAnotherSizeIsRefused) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{8192}, image_size - 1, image_size + 1}) {
        Bytes bytes = bank3_;
        bytes.resize(size, 0);
        const auto result = inspect_bank3(bytes);
        EXPECT_FALSE(result) << size;
        EXPECT_THAT(result.reason(), HasSubstr("8358")) << size;
    }
}

TEST(InspectBankOfFileName, TheBasenameTellsTheBank) {
    struct Case {
        const char* name;
        std::optional<int> bank;
    };
    // Both kinds of slash end a folder, case does not matter and the extension is optional. A
    // further digit spoils the match, so bank12 is not bank 1. Naming one bank twice is fine,
    // while two different banks give nullopt.
    for (const Case& c : {
             Case{"bank1.bin", 1},
             Case{"bin/bank2.bin", 2},
             Case{"C:\\project\\bin\\BANK3.BIN", 3},
             Case{"old-bank2.bin", 2},
             Case{"bank2", 2},
             Case{"bank1-of-bank1.bin", 1},
             Case{"bank3/data.bin", std::nullopt}, // the folder does not count
             Case{"bank12.bin", std::nullopt},
             Case{"bank4.bin", std::nullopt},
             Case{"bank0.bin", std::nullopt},
             Case{"bank1-bank2.bin", std::nullopt},
             Case{"banks.bin", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(corvane::core::bank_of_file_name(c.name), c.bank) << c.name;
    }
}

// Banks 1 to 3 have decoders; another number must come back as an error that names it and not fall
// through to one of them.
TEST(InspectBank, AnUnknownBankNumberIsAnError) {
    const Bytes bytes(16, 0);
    const auto result = corvane::core::inspect_bank(4, bytes);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason(), HasSubstr("bank 4"));
}

} // namespace
