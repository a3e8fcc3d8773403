#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The texts of the DALI project files and the codes the firmware knows them by.
namespace corvane::core::dali_codes {

struct Entry {
    std::string_view text;
    std::uint32_t code;
};

std::span<const Entry> device_types(); // control gear, DeviceSensor 0
std::span<const Entry> sensor_types(); // input devices, DeviceSensor 1
std::span<const Entry> events();       // input-device events
std::span<const Entry> functions();    // function codes
std::span<const Entry> conditions();   // condition codes
std::span<const Entry> value_events(); // event texts allowed as a function's value

// The code of an exact (case-sensitive) text, if the table lists it.
std::optional<std::uint32_t> code_of(std::span<const Entry> table, std::string_view text);
// The same, for one of the tables above by name: a hashed look-up that compares the text with
// one entry at most instead of walking the table.
enum class Table { device_types, sensor_types, events, functions, conditions, value_events };
std::optional<std::uint32_t> code_of(Table table, std::string_view text);
// The first text listed with this code, if any; for naming codes in a decoded image.
std::optional<std::string_view> name_of(std::span<const Entry> table, std::uint32_t code);

} // namespace corvane::core::dali_codes
