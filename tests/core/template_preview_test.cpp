/*
 * Feeds templates to preview_template and compares the filled payload, the verdict on its JSON and
 * the list of findings. Keywords are replaced by sample values, and what cannot be replaced stays
 * in the payload and is reported. Findings point into the template as typed, not into the payload,
 * so each position has to survive both the joining of lines and the change in length that a
 * replaced keyword brings.
 */
#include "core/mqtt/template_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::core {
namespace {

// A finding written as "kind@line:column" (plus ":text" for keywords), so a table row reads
// at a glance.
std::string brief(const TemplateFinding& f) {
    // Indexed by the number of the enum value, so the order here must follow TemplateProblem, and
    // a new problem needs a name here too.
    static const char* names[] = {"odd", "stray", "unknown", "json"};
    std::string s = std::string(names[static_cast<int>(f.problem)]) + "@" + std::to_string(f.line) +
                    ":" + std::to_string(f.column);
    if (f.problem == TemplateProblem::unknown_keyword) s += ":" + f.text;
    return s;
}

TEST(TemplatePreview, TableOfTemplates) {
    struct Case {
        const char* text;
        const char* payload;
        TemplateJson json;
        std::vector<std::string> findings;
    };
    // Positions count from 1. In the row ending in $VALUE$ without its brace, the payload has 9
    // characters but the error is at 14, just past the 13 of the template. Columns count
    // characters, not bytes: the two-byte letter before $NOPE$ takes one column, giving 3. An odd
    // number of dollar signs adds "odd" at the first stray one; "$$" is even and gives two strays
    // only.
    const Case cases[] = {
        {"", "", TemplateJson::not_json, {}},
        {"$VALUE$", "254", TemplateJson::not_json, {}},
        {"ch $CHANNEL$ st $STATUS$ at $TIME$",
         "ch 12 st 1 at 2026-03-14T09:30:00",
         TemplateJson::not_json,
         {}},
        {"{\"ch\":$CHANNEL$,\"v\":$VALUE$}", "{\"ch\":12,\"v\":254}", TemplateJson::valid, {}},
        // Lines are joined as the compiler joins them; a finding keeps its place in the text.
        {"{\r\n \"desc\": \"$DESC$\",\r\n \"v\": $FOO$\r\n}",
         "{ \"desc\": \"Office 2 ceiling\", \"v\": $FOO$}",
         TemplateJson::invalid,
         {"unknown@3:7:$FOO$", "json@3:7"}},
        {"  [ $MIN$, $MAX$ ]", "  [ 85, 254 ]", TemplateJson::valid, {}},
        {"{\"v\": $VALUE$", "{\"v\": 254", TemplateJson::invalid, {"json@1:14"}},
        {"{\"a\":1,}", "{\"a\":1,}", TemplateJson::invalid, {"json@1:8"}},
        {"price $5", "price $5", TemplateJson::not_json, {"odd@1:7", "stray@1:7"}},
        {"a $ b $VALUE$", "a $ b 254", TemplateJson::not_json, {"odd@1:3", "stray@1:3"}},
        {"$$", "$$", TemplateJson::not_json, {"stray@1:1", "stray@1:2"}},
        {"$value$ $GRP1$$GRP2$", "$value$ 50", TemplateJson::not_json, {"unknown@1:1:$value$"}},
        {"\xC3\xA9 $NOPE$", "\xC3\xA9 $NOPE$", TemplateJson::not_json, {"unknown@1:3:$NOPE$"}},
        {"text {not json}", "text {not json}", TemplateJson::not_json, {}},
    };
    for (const Case& c : cases) {
        const TemplatePreview p = preview_template(c.text);
        EXPECT_EQ(p.payload, c.payload) << c.text;
        EXPECT_EQ(p.json, c.json) << c.text;
        std::vector<std::string> found;
        for (const TemplateFinding& f : p.findings)
            found.push_back(brief(f));
        // The whole lists are compared, so an extra finding or another order fails as well.
        EXPECT_EQ(found, c.findings) << c.text;
    }
}

TEST(TemplatePreview, MarksCoverTheKeywordAndJsonErrorsSayWhy) {
    // The brace at the end brings no JSON finding, because the text does not begin as JSON. The
    // mark starts at offset 2, counted from 0, and its 5 characters take in both dollar signs.
    const TemplatePreview p = preview_template("x $ODD$ {");
    ASSERT_EQ(p.findings.size(), 1u);
    EXPECT_EQ(p.findings[0].offset, 2u);
    EXPECT_EQ(p.findings[0].length, 5u);

    const TemplatePreview j = preview_template("{\"a\" 1}");
    ASSERT_EQ(j.findings.size(), 1u);
    EXPECT_NE(j.findings[0].text.find("unexpected"), std::string::npos) << j.findings[0].text;
    // The parser's own exception tag must not reach the text shown to the user.
    EXPECT_EQ(j.findings[0].text.find("json.exception"), std::string::npos);
}

} // namespace
} // namespace corvane::core
