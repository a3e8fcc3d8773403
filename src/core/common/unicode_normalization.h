#pragma once

#include <string>
#include <string_view>

namespace corvane::core {

// The text in Unicode Normalization Form C: every character and combining mark that has a
// precomposed form composed, the remaining marks in their canonical order. "é" typed as e and
// U+0301 and "é" typed as U+00E9 give the same bytes, as they read the same. Bytes that are not
// well-formed UTF-8 come back as they are.
std::string to_nfc(std::string_view text);

} // namespace corvane::core
