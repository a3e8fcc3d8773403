#pragma once
#include <span>
#include <string_view>

namespace corvane::core {

// One built-in English text; numbers not listed hold a single blank.
struct BuiltinText {
    int number;
    std::string_view text;
};

// The built-in English texts in ascending number order, each number once.
std::span<const BuiltinText> builtin_texts();

} // namespace corvane::core
