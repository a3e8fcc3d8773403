/*
 * Translates between the texts of the DALI project files and their numeric codes, in both
 * directions. Constant tables hold the pairs, and the accessors hand them out as spans for
 * walking, for code_of with a span and for name_of. The same tables feed the hashed look-ups,
 * which are built at compile time and keep pointers into them, so the arrays need static storage.
 * An empty text, or a set of texts for which no multiplier is found, stops the build.
 */
#include "core/image/dali_codes.h"

#include <algorithm>
#include <array>

namespace corvane::core::dali_codes {

namespace {

constexpr std::array<Entry, 10> device_table{{
    {"Fluorescent Lamp", 0},
    {"Emergency Lamp", 1},
    {"High Voltage Discharge", 2},
    {"Alogen Lamp", 3},
    {"Dimmer", 4},
    {"Converter", 5},
    {"Led Lamp", 6},
    {"Actuator On Off", 7},
    {"Color Control", 8},
    {"Sequencer", 9},
}};

constexpr std::array<Entry, 7> sensor_table{{
    {"Generic Input", 0},
    {"Push Button", 1},
    {"Absolute Input", 2},
    {"Occupancy Sensor", 3},
    {"Light Sensor", 4},
    {"Color Sensor", 5},
    {"Relative Input", 6},
}};

// The codes have gaps, so an entry's position is not its code: "Double Press" stands at index 3
// but has code 5. Look-ups must compare the code field.
constexpr std::array<Entry, 9> event_table{{
    {"Button Released", 0},
    {"Button Pressed", 1},
    {"Short Press", 2},
    {"Double Press", 5},
    {"Long Press Start", 9},
    {"Long Press Repeat", 11},
    {"Long Press Stop", 12},
    {"Button Free", 14},
    {"Button Stuck", 15},
}};

constexpr std::array<Entry, 11> function_table{{
    {"Function Null", 0},
    {"Multiplication", 1},
    {"Division", 2},
    {"Addition", 3},
    {"Subtraction", 4},
    {"Set Out", 17},
    {"Dim Up", 18},
    {"Dim Down", 19},
    {"Toggle", 20},
    {"Ramp Start", 21},
    {"Ramp Stop", 22},
}};

constexpr std::array<Entry, 9> condition_table{{
    {"No Condition", 0},
    {"When Equal to Value", 1},
    {"When Lower to Value", 2},
    {"When Greater to Value", 3},
    {"AND Logic with Value", 4},
    {"OR Logic with Value", 5},
    {"XOR Logic with Value", 6},
    {"NAND Logic with Value", 7},
    {"NOR Logic with Value", 8},
}};

// A function's value may be a button event (its event code) or an occupancy state; the
// occupancy values are bit masks for the AND and NAND conditions.
constexpr std::array<Entry, 8> occupancy_table{{
    {"No Movement", 1},
    {"Movement", 1},
    {"Vacant", 2},
    {"Occupied", 2},
    {"Still Vacant", 4},
    {"Still Occupied", 6},
    {"Presence Sensor", 8},
    {"Movement Sensor", 8},
}};

// Joins both lists at compile time, events first. That order matters to name_of, because codes
// overlap: 1 belongs to "Button Pressed" and to "Movement", and the search from the top returns
// "Button Pressed". From text to code there is no clash, as all 17 texts differ.
constexpr auto value_table = [] {
    std::array<Entry, event_table.size() + occupancy_table.size()> table{};
    std::copy(event_table.begin(), event_table.end(), table.begin());
    std::copy(occupancy_table.begin(), occupancy_table.end(), table.begin() + event_table.size());
    return table;
}();

} // namespace

// In the order of Table.
constexpr std::array<detail::HashedTable, 6> detail::hashed_tables{
    HashedTable{device_table},   HashedTable{sensor_table},    HashedTable{event_table},
    HashedTable{function_table}, HashedTable{condition_table}, HashedTable{value_table},
};

std::span<const Entry> device_types() {
    return device_table;
}
std::span<const Entry> sensor_types() {
    return sensor_table;
}
std::span<const Entry> events() {
    return event_table;
}
std::span<const Entry> functions() {
    return function_table;
}
std::span<const Entry> conditions() {
    return condition_table;
}
std::span<const Entry> value_events() {
    return value_table;
}

// Compares entry by entry, so case and blanks count: "dimmer" does not find "Dimmer".
std::optional<std::uint32_t> code_of(std::span<const Entry> table, std::string_view text) {
    for (const Entry& entry : table) {
        if (entry.text == text) return entry.code;
    }
    return std::nullopt;
}

// Where texts share a code, the way back is not exact: "Occupied" has code 2 among the value
// events, but 2 comes back as "Short Press". A code that is not listed, such as 3 among the
// events, gives std::nullopt.
std::optional<std::string_view> name_of(std::span<const Entry> table, std::uint32_t code) {
    for (const Entry& entry : table) {
        if (entry.code == code) return entry.text;
    }
    return std::nullopt;
}

} // namespace corvane::core::dali_codes
