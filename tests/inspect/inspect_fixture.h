#pragma once

#include "core/image/bank_inspect.h"
#include "core/image/byte_buffer.h"
#include "core/image/compiler.h"
#include "test_project.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::test {

// Project files that exercise every decoded field: Ethernet and DALI options, MQTT with TLS
// and secrets, two published topics and a subscription, a DALI-2 rule with two functions and
// two DALI devices.
extern const char* const full_pargen;
extern const char* const full_topics;
extern const char* const full_dali;
extern const char* const full_dali2;

// Writes the given project files (an empty text leaves that file out) and compiles them; a
// compile error fails the calling test through an exception.
core::BankImages compile_files(const TempDir& folder, std::string_view pargen,
                               std::string_view topics = {}, std::string_view dali = {},
                               std::string_view dali2 = {});
// The project above, all four files.
core::BankImages compile_full_project(const TempDir& folder);

// A member of a decoded tree, as a number or as a text.
std::int64_t integer_at(const core::InspectNode& node, const char* key);
std::string text_at(const core::InspectNode& node, const char* key);

// Little-endian patches of a copy of an image, for damaging it on purpose.
void put_u32(core::Bytes& bytes, std::size_t offset, std::uint32_t value);
void put_u16(core::Bytes& bytes, std::size_t offset, std::uint32_t value);
// Rewrites the checksum of a bank 1 after a patch, so the patch itself is what gets decoded.
void reseal_bank1(core::Bytes& bank1);

} // namespace corvane::test
