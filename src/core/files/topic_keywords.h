#pragma once

#include <array>
#include <string_view>

namespace corvane::core {

// A keyword of a topic template and the number of the text that describes it.
struct TopicKeyword {
    std::string_view keyword; // never translated
    int description;
    std::string_view sample; // a realistic value, for the template preview
};

// The keywords the converter replaces in a template, in the order the legend lists them.
inline constexpr std::array<TopicKeyword, 15> topic_keywords{{
    {"$CHANNEL$", 1753, "12"},
    {"$STATUS$", 1754, "1"},
    {"$ADV$", 1755, "200"},
    {"$ANSWER$", 1756, "144"},
    {"$TYPE$", 1757, "6"},
    {"$VERSION$", 1758, "8"},
    {"$MIN$", 1759, "85"},
    {"$MAX$", 1760, "254"},
    {"$GRP1$", 1761, "5"},
    {"$GRP2$", 1762, "0"},
    {"$DESC$", 1763, "Office 2 ceiling"},
    {"$TIME$", 1764, "2026-03-14T09:30:00"},
    {"$INSTANCE$", 1772, "0"},
    {"$VALUE$", 1773, "254"},
    {"$SENSOR$", 1774, "350"},
}};

} // namespace corvane::core
