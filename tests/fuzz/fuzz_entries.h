#pragma once

// The fuzz targets as plain functions, so that the libFuzzer programs and the ordinary replay
// test run exactly the same code on an input.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::fuzz {

// What an input broke: a property of the result that does not hold. std::nullopt when the
// input was handled soundly (read, or refused with a message).
using Fault = std::optional<std::string>;

struct Target {
    const char* name; // also the name of its corpus folder
    Fault (*run)(std::span<const std::uint8_t> input);
};

std::span<const Target> targets();
const Target* find_target(std::string_view name);

} // namespace corvane::fuzz
