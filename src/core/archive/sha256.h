#pragma once

#include <string>
#include <string_view>

namespace corvane::core {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits; empty in the unlikely case that
// the library cannot give one (no memory).
std::string sha256_hex(std::string_view bytes);

} // namespace corvane::core
