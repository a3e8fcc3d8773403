#include "core/monitor/payload_template.h"

#include "core/common/text_encoding.h"
#include "core/mqtt/template_preview.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::core {
namespace {

// A difference written as "offset:expected", so a table row reads at a glance; "match" for none.
std::string brief(const std::optional<PayloadDifference>& d) {
    return d ? std::to_string(d->offset) + ":" + d->expected : "match";
}

TEST(PayloadTemplate, TableOfPayloads) {
    struct Case {
        const char* text;
        const char* payload;
        const char* difference;
    };
    const Case cases[] = {
        // Without keywords only the template itself matches.
        {"", "", "match"},
        {"", "x", "0:"},
        {"online", "online", "match"},
        {"online", "offline", "1:nline"},
        {"online", "onlin", "5:e"},
        {"online", "online!", "6:"},
        {"price $5", "price $5", "match"},
        {"$FOO$ $VALUE$", "$FOO$ 1", "match"},
        {"$FOO$ $VALUE$", "bar 1", "0:$FOO$ "},
        {"$value$", "1", "0:$value$"},
        // A keyword alone, at the start, at the end.
        {"$VALUE$", "254", "match"},
        {"$VALUE$", "", "0:$VALUE$"},
        {"$VALUE$ lux", "350 lux", "match"},
        {"$VALUE$ lux", "350 lux lux", "match"},
        {"$VALUE$ lux", "350 lx", "5:ux"},
        {"$VALUE$ lux", "350", "3: lux"},
        {"$VALUE$ lux", " lux", "0:$VALUE$ lux"},
        {"level $VALUE$", "level 12", "match"},
        {"level $VALUE$", "level ", "6:$VALUE$"},
        {"level $VALUE$", "Level 12", "0:level "},
        // Adjacent keywords take a byte each at least; $DESC$ may be empty.
        {"$GRP1$$GRP2$", "50", "match"},
        {"$GRP1$$GRP2$", "5", "1:$GRP1$$GRP2$"},
        {"$GRP1$,$GRP2$", "5,0", "match"},
        {"$GRP1$,$GRP2$", "5;0", "3:,"},
        {"\"$DESC$\"", "\"\"", "match"},
        {"$DESC$$VALUE$", "7", "match"},
        // A match needs only some choice of values, not the first one a reading finds.
        {"$VALUE$,$MAX$.", "1,2.5.", "match"},
        {"$VALUE$,$MAX$.", "1,2.5", "4:"},
        // JSON is compared as text, as the converter fills it in.
        {"{\"ch\":$CHANNEL$,\"v\":$VALUE$}", "{\"ch\":12,\"v\":254}", "match"},
        {"{\"ch\":$CHANNEL$,\"v\":$VALUE$}", "{\"ch\":12,\"val\":254}", "11:\":"},
        {"{\"ch\":$CHANNEL$,\"v\":$VALUE$}", "{\"ch\":12,\"v\":254", "16:}"},
        {"{\"ch\":$CHANNEL$,\"v\":$VALUE$}", "{\"ch\":12,\"v\":254}\n", "17:"},
        {"{\"ch\":$CHANNEL$,\"v\":$VALUE$}", "{\"ch\": 12, \"v\": 254}", "10:\"v\":"},
        {"{\"ch\":$CHANNEL$,\"v\":$VALUE$}", "{\"ch\":,\"v\":1}", "6:$CHANNEL$,\"v\":"},
        {"{\"t\":\"$TIME$\",\"d\":\"$DESC$\"}", "{\"t\":\"2026-03-14T09:30:00\",\"d\":\"\"}",
         "match"},
        // Line breaks are gone before the template reaches the converter; blanks stay.
        {"{\r\n  \"v\": $VALUE$\r\n}", "{  \"v\": 254}", "match"},
        {"{\r\n  \"v\": $VALUE$\r\n}", "{\n  \"v\": 254\n}", "1:  \"v\": "},
    };
    for (const Case& c : cases) {
        const PayloadTemplate t(c.text);
        EXPECT_EQ(brief(t.first_difference(c.payload)), c.difference)
            << c.text << " <- " << c.payload;
        EXPECT_EQ(t.matches(c.payload), std::string(c.difference) == "match")
            << c.text << " <- " << c.payload;
    }
}

// Text beyond ASCII: the difference falls where a character begins, and what is shown of the
// template and of the payload from there are whole characters, so any front-end can print them.
TEST(PayloadTemplate, DifferencesFallOnWholeCharacters) {
    struct Case {
        const char* what;
        const char* text;
        const char* payload;
        std::size_t offset;
        const char* expected; // the template from there
        const char* found;    // the payload from there
    };
    const Case cases[] = {
        // "–" (E2 80 93) and "✓" (E2 9C 93) share their lead byte: the value is "12", and the
        // payload's "-" stands where the template's "–" should.
        {"a dash for an en dash after a value", "Wert €: $VALUE$ – ✓", "Wert €: 12 - ✓", 13, "– ✓",
         "- ✓"},
        {"characters alike in their first two bytes", "€ 5", "₂ 5", 0, "€ 5", "₂ 5"},
        {"the same after a value", "Preis: $VALUE$ €", "Preis: 5 ₤", 9, "€", "₤"},
        {"four bytes, alike in three", "ok 😀", "ok 😁", 3, "😀", "😁"},
        {"a payload cut inside a character", "$VALUE$ °C", "21 \xC2", 3, "°C", "\xC2"},
        {"the template used up", "✓", "✓✓", 3, "", "✓"},
        {"a value of several characters", "$VALUE$ lux", "€€ lx", 8, "ux", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<PayloadDifference> d =
            PayloadTemplate(c.text).first_difference(c.payload);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->offset, c.offset);
        EXPECT_EQ(d->expected, c.expected);
        EXPECT_EQ(std::string(c.payload).substr(d->offset), c.found);
        EXPECT_TRUE(is_valid_utf8(d->expected)) << d->expected;
    }
    // A value may hold any character, and the template's own characters match themselves.
    for (const auto& [text, payload] : {std::pair{"Wert €: $VALUE$ – ✓", "Wert €: 12 – ✓"},
                                        std::pair{"$VALUE$ €", "€€ €"}, std::pair{"$DESC$✓", "✓"}})
        EXPECT_EQ(brief(PayloadTemplate(text).first_difference(payload)), "match") << text;
}

TEST(PayloadTemplate, KeywordsAreTheLegendsAsThePreviewReadsThem) {
    const char* templates[] = {
        "$VALUE$",
        "ch $CHANNEL$ st $STATUS$ at $TIME$",
        "{\r\n \"desc\": \"$DESC$\",\r\n \"v\": $FOO$\r\n}",
        "a $ b $VALUE$",
        "$$",
        "$value$ $GRP1$$GRP2$",
        "$ADV$$ANSWER$$TYPE$$VERSION$$MIN$$MAX$$INSTANCE$$SENSOR$",
    };
    for (const char* text : templates) {
        const PayloadTemplate t(text);
        // The payload the template window shows as an example is one the converter may send.
        EXPECT_TRUE(t.matches(preview_template(text).payload)) << text;
        EXPECT_EQ(t.text().find_first_of("\r\n"), std::string::npos) << text;
    }
    EXPECT_TRUE(PayloadTemplate("a $SENSOR$").has_keywords());
    EXPECT_FALSE(PayloadTemplate("a $FOO$ $").has_keywords());
}

} // namespace
} // namespace corvane::core
