// Decoding of bank 2, the MQTT image, and its refusal of images whose references lead astray.

#include "core/image/bank_inspect.h"
#include "core/image/memory_map.h"
#include "core/image/mqtt_image.h"
#include "inspect_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using corvane::core::Bytes;
using corvane::core::inspect_bank2;
using corvane::core::InspectNode;
using corvane::core::InspectOptions;
using corvane::test::compile_files;
using corvane::test::compile_full_project;
using corvane::test::integer_at;
using corvane::test::put_u32;
using corvane::test::TempDir;
using corvane::test::text_at;
using testing::HasSubstr;
namespace ml = corvane::core::mqtt_layout;

// Checks the decoder of the MQTT image against compiled projects and against copies with chosen or
// random damage. Pointers in the image are device addresses, so a test subtracts base to get an
// offset into the bytes and adds it to make an address. Tests write fields through put_u32, follow
// stored addresses through word, and then decode. Broken references and lengths must give an error
// that names the field, while odd tags and reserved fields still give a tree, with warnings.
constexpr std::uint32_t base = 0x80000;

// Gives the first name the decoder attached to a value, or nullopt when it attached none, so that
// a missing name fails the comparison instead of reading an empty list.
std::optional<std::string> name_at(const InspectNode& node, const char* key) {
    const auto& names = node.at(key).names();
    return names.empty() ? std::nullopt : std::optional<std::string>(names.front());
}

// Compiles the full project anew for each test, since GoogleTest builds a new fixture object every
// time; a test may therefore change bank2_ without affecting the others.
class InspectBank2 : public testing::Test {
protected:
    void SetUp() override { bank2_ = compile_full_project(folder_).bank2; }

    TempDir folder_;
    Bytes bank2_;
};

TEST_F(InspectBank2, FixedBlockTextsAreResolvedAndSecretsMasked) {
    const auto result = inspect_bank2(bank2_);
    ASSERT_TRUE(result) << result.reason();
    const InspectNode& tree = (*result);
    EXPECT_EQ(integer_at(tree, "size"), static_cast<std::int64_t>(bank2_.size()));
    EXPECT_EQ(integer_at(tree, "Mode"), 2);
    EXPECT_EQ(text_at(tree, "Server_Address"), "broker.local");
    EXPECT_EQ(integer_at(tree, "Server_Port"), 8883);

    const InspectNode& connect = tree.at("Connect_Data");
    EXPECT_EQ(text_at(connect, "Struct_ID"), "MQTC");
    EXPECT_EQ(integer_at(connect, "MQTTVersion"), 4);
    EXPECT_EQ(text_at(connect, "ClientID"), "cx-1");
    EXPECT_EQ(integer_at(connect, "KeepAliveInterval"), 60);
    EXPECT_EQ(text_at(connect.at("Will"), "Struct_ID"), "MQTW");
    EXPECT_EQ(text_at(connect.at("Will"), "TopicName"), "cx/will");
    EXPECT_EQ(text_at(connect.at("Will"), "WillMessage"), "gone");
    EXPECT_EQ(text_at(connect, "Username"), "user");
    // The mask has eight stars whatever the length: the password has 6 characters, the key 17 and
    // the key password 7.
    EXPECT_EQ(text_at(connect, "Password"), "********");

    EXPECT_EQ(integer_at(tree, "TLS_Flag"), 1);
    EXPECT_EQ(text_at(tree, "TLS_Server_Cert"), "");
    EXPECT_EQ(text_at(tree, "TLS_Client_Cert"), "CERT");
    EXPECT_EQ(integer_at(tree, "TLS_Client_Cert_Len"), 4);
    EXPECT_EQ(text_at(tree, "TLS_Client_Key"), "********");
    // The length stays visible although the text is masked: 13 characters in the first line, the
    // newline and abc make 17.
    EXPECT_EQ(integer_at(tree, "TLS_Client_Key_Len"), 17);
    EXPECT_EQ(text_at(tree, "TLS_Client_Key_Pass"), "********");
    EXPECT_EQ(text_at(tree, "NTP_Server_Address"), "pool.ntp.org");
    EXPECT_EQ(integer_at(tree, "NTP_Server_Poll"), 600);
    EXPECT_EQ(integer_at(tree, "onconnectFlag"), 1);
    EXPECT_EQ(text_at(tree.at("onconnect"), "topicName"), "cx/online");
    EXPECT_EQ(text_at(tree.at("onconnect"), "conn_message"), "up");
    EXPECT_EQ(text_at(tree, "topic_answer_dali"), "dali/answer");
    EXPECT_EQ(tree.find("warnings"), nullptr);
}

TEST_F(InspectBank2, ShowSecretsRevealsTheStoredTexts) {
    InspectOptions options;
    options.show_secrets = true;
    const auto result = inspect_bank2(bank2_, options);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(text_at(result->at("Connect_Data"), "Password"), "s3cret");
    EXPECT_EQ(text_at((*result), "TLS_Client_Key"), "-----KEY-----\nabc");
    EXPECT_EQ(text_at((*result), "TLS_Client_Key_Pass"), "keypass");
}

TEST_F(InspectBank2, SubscriptionsAreDecodedWithTheirDataTypeNamed) {
    const auto result = inspect_bank2(bank2_);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(integer_at((*result), "Topic_Filter_Count"), 2);
    const InspectNode& subscriptions = result->at("subscriptions");
    ASSERT_EQ(subscriptions.items().size(), 2u);
    const InspectNode& first = subscriptions.at(0);
    EXPECT_EQ(text_at(first, "Topic_Filter"), "cmd/#");
    EXPECT_EQ(integer_at(first, "QoS"), 2);
    EXPECT_EQ(integer_at(first, "Position"), 7);
    EXPECT_EQ(integer_at(first, "Length"), 2);
    EXPECT_EQ(integer_at(first, "Type_SubData"), 1);
    EXPECT_EQ(name_at(first, "Type_SubData"), "INT");
    EXPECT_EQ(text_at(first, "Input_Template"), "{\"v\":$VALUE$}");
    EXPECT_EQ(text_at(first, "Output_Template"), "");
    const InspectNode& second = subscriptions.at(1);
    EXPECT_EQ(text_at(second, "Topic_Filter"), "raw");
    EXPECT_EQ(name_at(second, "Type_SubData"), "STRING");
    EXPECT_EQ(text_at(second, "Input_Template"), "$VALUE$");
}

TEST_F(InspectBank2, PublishedTopicsNameTheirChannelDataTypeAndOptions) {
    const auto result = inspect_bank2(bank2_);
    ASSERT_TRUE(result) << result.reason();
    const InspectNode& topics = result->at("publish_topics");
    ASSERT_EQ(topics.items().size(), 3u);

    const InspectNode& lamp = topics.at(0);
    EXPECT_EQ(text_at(lamp, "Description"), "Lamp one");
    EXPECT_EQ(text_at(lamp, "Publish_Topic"), "lamp/1");
    EXPECT_EQ(integer_at(lamp, "Retained"), 1);
    EXPECT_EQ(integer_at(lamp, "QoS"), 1);
    EXPECT_EQ(text_at(lamp, "Input_Template"), "");
    EXPECT_EQ(text_at(lamp, "Output_Template"), "$VALUE$");
    // A table position carries 0x8000 on top of its number: 0x8003 is 0x8000 plus 3 and is named
    // TAB003.
    EXPECT_EQ(integer_at(lamp, "Position"), 0x8003);
    EXPECT_EQ(name_at(lamp, "Position"), "TAB003");
    EXPECT_EQ(name_at(lamp, "Type_Data"), "FLOAT");
    EXPECT_EQ(integer_at(lamp, "Timer"), 30);
    EXPECT_EQ(lamp.at("Options").names(), (std::vector<std::string>{"on-change", "on-timer"}));

    const InspectNode& bus = topics.at(1);
    EXPECT_EQ(text_at(bus, "Description"), "");
    EXPECT_EQ(text_at(bus, "Output_Template"), "");
    EXPECT_EQ(name_at(bus, "Position"), "ALL");
    EXPECT_EQ(name_at(bus, "Type_Data"), "SINT");
    EXPECT_EQ(bus.at("Options").names(), std::vector<std::string>{"on-command"});

    const InspectNode& seven = topics.at(2);
    EXPECT_EQ(name_at(seven, "Position"), "channel 7");
    EXPECT_EQ(name_at(seven, "Type_Data"), "BASE64");
    EXPECT_TRUE(seven.at("Options").names().empty());
}

TEST(InspectBank2Empty, AnEmptyProjectHasOnlyEmptyTextsAndNoLists) {
    TempDir folder;
    const Bytes bank2 = compile_files(folder, {}).bank2;
    const auto result = inspect_bank2(bank2);
    ASSERT_TRUE(result) << result.reason();
    // 216 bytes is the smallest size the decoder accepts: the damage test cuts an image to 212 and
    // expects a refusal.
    EXPECT_EQ(integer_at((*result), "size"), 216);
    EXPECT_EQ(integer_at((*result), "Mode"), 0);
    EXPECT_EQ(text_at((*result), "Server_Address"), "");
    // An unset secret shows as empty and not as stars, so a reader can tell it from one that is
    // set.
    EXPECT_EQ(text_at(result->at("Connect_Data"), "Password"), "");
    EXPECT_TRUE(result->at("subscriptions").items().empty());
    EXPECT_TRUE(result->at("publish_topics").items().empty());
    EXPECT_EQ(result->find("warnings"), nullptr);
}

// Where the compiled full project keeps things, read back from its own fixed block.
std::uint32_t word(const Bytes& bytes, std::size_t offset) {
    return corvane::core::load_u32(bytes.data() + offset);
}

// Grows the image to 128 KB with one long text (zero-terminated) right after the compiled part;
// returns the text's device address. The crafted images below start from this.
std::uint32_t append_long_text(Bytes& bytes) {
    // Taken before the resize, because the old size is where the new text starts.
    const auto address = static_cast<std::uint32_t>(base + bytes.size());
    // The added bytes are all x, so the text runs unbroken from the old end to the last byte,
    // which the next line turns into its zero. An image of n bytes gets a text of 131072 - n - 1
    // characters.
    bytes.resize(corvane::core::memory_map::mqtt_image_max_size, 'x');
    bytes.back() = 0;
    return address;
}

// One way to break an image: apply edits a copy, and error_parts lists texts that must each occur
// in the refusal, so a refusal for another reason does not pass.
struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    std::vector<const char*> error_parts;
};

TEST_F(InspectBank2, DamagedImagesAreRefusedWithTheFieldNamed) {
    const std::vector<Damage> cases{
        {"shorter than the fixed block", [](Bytes& b) { b.resize(212); }, {"at least", "212"}},
        {"not a multiple of 4", [](Bytes& b) { b.push_back(0); }, {"multiple of 4"}},
        {"server address past the end",
         [](Bytes& b) {
             // The image ends just before base plus its size, so this is the first address that is
             // outside.
             put_u32(b, ml::Server_Address_Add, base + static_cast<std::uint32_t>(b.size()));
         },
         {"Server_Address_Add", "outside the image"}},
        {"server address below the base",
         [](Bytes& b) { put_u32(b, ml::Server_Address_Add, base - 1); },
         {"Server_Address_Add", "0x0007FFFF", "outside the image"}},
        {"text without its zero",
         [](Bytes& b) {
             // The last byte loses its zero and the address points at that very byte, so the text
             // begins inside the image but runs off its end.
             b.back() = 'x';
             put_u32(b, ml::NTP_Server_Address_Add,
                     base + static_cast<std::uint32_t>(b.size()) - 1);
         },
         {"NTP_Server_Address_Add", "terminating zero"}},
        {"client ID one byte longer than its text",
         [](Bytes& b) { put_u32(b, ml::ClientID + 4, 5); },
         {"Connect_Data.ClientID", "length says 5", "has 4"}},
        {"client ID addresses disagree",
         [](Bytes& b) { put_u32(b, ml::ClientID + 8, word(b, ml::ClientID) + 1); },
         {"Connect_Data.ClientID", "addresses differ"}},
        {"password length without an address",
         [](Bytes& b) {
             // The record holds the address twice, at offsets 0 and 8, with the length between.
             // Both are cleared so that they agree, which leaves the length 6 of s3cret as the
             // contradiction.
             put_u32(b, ml::Password, 0);
             put_u32(b, ml::Password + 8, 0);
         },
         {"Connect_Data.Password", "without an address"}},
        {"TLS key length off by one",
         [](Bytes& b) { put_u32(b, ml::TLS_Client_Key_Len, 16); },
         {"TLS_Client_Key_Len", "length says 16", "has 17"}},
        {"subscription table too long for the image",
         [](Bytes& b) { put_u32(b, ml::Topic_Filter_Count, 0xFFFFFFFF); },
         {"Topic_Filters_Add", "does not fit"}},
        {"publish table pushed outside",
         [](Bytes& b) { put_u32(b, ml::Publish_Data_Add, base + 0x100000); },
         {"Publish_Data_Add", "outside the image"}},
        {"publish record's topic pointing outside",
         [](Bytes& b) {
             const std::size_t record = word(b, ml::Publish_Data_Add) - base;
             // Offsets 4 and 12 get the same value, so the two copies agree and their range is
             // what is wrong. The value is so high that adding 16 wraps to 0 in 32 bits.
             put_u32(b, record + 4, 0xFFFFFFF0);
             put_u32(b, record + 12, 0xFFFFFFF0);
         },
         {"Publish_Data[0].Publish_Topic", "outside the image"}},
        {"subscription template pointing outside",
         [](Bytes& b) {
             const std::size_t record = word(b, ml::Subscribe_Data_Add) - base;
             // A subscription record is 27 bytes long, so 27 + 12 is a field of the second record,
             // which the message calls index 1. Address 0 lies below base and counts as outside,
             // not as absent.
             put_u32(b, record + 27 + 12, 0);
         },
         {"Subscribe_Data[1].Input_Template_Add", "outside the image"}},
        {"publish count beyond the table, records laid over a long text",
         [](Bytes& b) {
             // The argument is evaluated first, so the image has grown before the write; the table
             // now starts at the run of x bytes.
             put_u32(b, ml::Publish_Data_Add, append_long_text(b));
             put_u32(b, ml::Publish_Topic_Count, 1335);
         },
         {"Publish_Topic_Count", "1335", "100 entries"}},
        {"every record's texts pointing at one long text",
         [](Bytes& b) {
             const std::uint32_t text = append_long_text(b);
             const std::size_t records = word(b, ml::Publish_Data_Add) - base;
             for (std::size_t i = 0; i < 3; ++i) {
                 // Three text fields in three records make nine references to one text. Each is
                 // valid alone, but its length counts nine times, which takes the sum past 131072.
                 for (const std::size_t field : {0, 21, 25})
                     put_u32(b, records + i * ml::publish_record_size + field, text);
             }
         },
         {"add up to more than the 131072 bytes"}},
        {"shared empty text overwritten",
         [](Bytes& b) { b[ml::empty_text_offset] = '!'; },
         {"shared empty text"}},
    };
    for (const Damage& damage : cases) {
        Bytes bytes = bank2_;
        damage.apply(bytes);
        const auto result = inspect_bank2(bytes);
        EXPECT_FALSE(result) << damage.what;
        for (const char* part : damage.error_parts) {
            EXPECT_THAT(result.reason(), HasSubstr(part)) << damage.what;
        }
    }
}

// Whatever the bytes, decoding ends in a tree or an error, never a crash or a read outside.
TEST_F(InspectBank2, EverySingleByteDamageOrTruncationEndsInATreeOrAnError) {
    for (std::size_t at = 0; at < bank2_.size(); ++at) {
        // 0x00 clears a byte, 0xFF can make counts and lengths huge, and 0x08 in the right place
        // turns an empty word into 0x00080000, an address inside the image.
        for (const std::uint8_t value :
             {std::uint8_t{0x00}, std::uint8_t{0x08}, std::uint8_t{0xFF}}) {
            Bytes bytes = bank2_;
            bytes[at] = value;
            const auto result = inspect_bank2(bytes);
            EXPECT_TRUE(result.ok() || !result.reason().empty()) << at;
        }
    }
    // Steps of 4 keep to sizes that pass the multiple-of-4 check, from 0 up to one step short of
    // the full image.
    for (std::size_t size = 0; size < bank2_.size(); size += 4) {
        const Bytes bytes(bank2_.begin(), bank2_.begin() + static_cast<std::ptrdiff_t>(size));
        const auto result = inspect_bank2(bytes);
        EXPECT_TRUE(result.ok() || !result.reason().empty()) << size;
    }
    // A fixed seed gives the same 500 images on every run, so a failing round can be repeated.
    std::mt19937 random(2024);
    for (int round = 0; round < 500; ++round) {
        // The remainder is 0 to 63, so sizes run from 216 to 468 in steps of 4 and pass the size
        // checks.
        Bytes bytes(216 + 4 * (random() % 64));
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // A nonzero byte here is refused as an overwritten shared empty text, which would keep
        // most rounds from testing the rest of the decoder.
        bytes[ml::empty_text_offset] = 0;
        const auto result = inspect_bank2(bytes);
        EXPECT_TRUE(result.ok() || !result.reason().empty()) << round;
    }
}

TEST_F(InspectBank2, UnexpectedTagsAndReservedFieldsAreWarnedAbout) {
    Bytes bytes = bank2_;
    // Changes the last letter of the tag, MQTW to MQTX; the tree shows what is stored and the
    // warning names what was expected.
    bytes[ml::Will_Struct_ID + 3] = 'X';
    const std::size_t publish = word(bytes, ml::Publish_Data_Add) - base;
    put_u32(bytes, publish + 29, 0x0A000001); // Source_IP_Address of the first record
    const auto result = inspect_bank2(bytes);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(text_at(result->at("Connect_Data").at("Will"), "Struct_ID"), "MQTX");
    const InspectNode* warnings = result->find("warnings");
    ASSERT_NE(warnings, nullptr);
    ASSERT_EQ(warnings->items().size(), 2u);
    EXPECT_THAT(warnings->at(0).as_text(), HasSubstr("Will.Struct_ID is not MQTW"));
    EXPECT_THAT(warnings->at(1).as_text(), HasSubstr("Publish_Data[0]: Source_IP_Address"));
}

} // namespace
