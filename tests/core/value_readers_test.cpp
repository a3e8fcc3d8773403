#include "core/common/value_readers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace corvane::core;

// Blanks around a part are dropped, so "  10 . 0 .0. 255  " gives 10, 0, 0 and 255. An empty part
// is refused, in the middle as in "1..2.3" or at the end as in "1.2.3.".
TEST(SplitIpAddress, AcceptsFourPartsFrom0To255WithBlanksAround) {
    using Parts = std::array<std::string, 4>;
    const struct {
        const char* text;
        bool valid;
        Parts parts; // checked only for a valid address
    } cases[] = {
        {"192.168.1.10", true, {"192", "168", "1", "10"}},
        {"  10 . 0 .0. 255  ", true, {"10", "0", "0", "255"}},
        {"0.0.0.0", true, {"0", "0", "0", "0"}},
        {"256.1.1.1", false, {}},
        {"1.2.3.256", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1..2.3", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.", false, {}},
        {"a.b.c.d", false, {}},
        {"1.2.3.-1", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const IpAddressParts got = Split_IP_Address(c.text);
        EXPECT_EQ(got.valid, c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(got.parts, c.parts) << '"' << c.text << '"';
        }
    }
}

TEST(TextToFloat, TakesCommaOrPoint) {
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5", true, 1.5f},      {"1,5", true, 1.5f},  {" -2,25 ", true, -2.25f},
        {"0.1", true, 0.1f},      // rounded to single precision
        {"1.234,5", false, 1.0f}, // no thousands separator
        {"1,234.5", false, 1.0f}, {"abc", false, 1.0f}, {"", false, 1.0f},
    };
    for (const auto& c : cases) {
        const FloatReading got = Text_To_Float(c.text);
        EXPECT_EQ(got.ok, c.ok) << c.text;
        EXPECT_EQ(got.value, c.value) << c.text;
    }
}
