#pragma once

#include <array>
#include <string_view>

namespace corvane::core {

// A keyword of a topic template and the number of the text that describes it.
struct TopicKeyword {
    std::string_view keyword; // never translated
    int description;
};

// The keywords the converter replaces in a template, in the order the legend lists them.
inline constexpr std::array<TopicKeyword, 15> topic_keywords{{
    {"$CHANNEL$", 1753},
    {"$STATUS$", 1754},
    {"$ADV$", 1755},
    {"$ANSWER$", 1756},
    {"$TYPE$", 1757},
    {"$VERSION$", 1758},
    {"$MIN$", 1759},
    {"$MAX$", 1760},
    {"$GRP1$", 1761},
    {"$GRP2$", 1762},
    {"$DESC$", 1763},
    {"$TIME$", 1764},
    {"$INSTANCE$", 1772},
    {"$VALUE$", 1773},
    {"$SENSOR$", 1774},
}};

} // namespace corvane::core
