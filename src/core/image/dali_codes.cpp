#include "core/image/dali_codes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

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

constexpr auto value_table = [] {
    std::array<Entry, event_table.size() + occupancy_table.size()> table{};
    std::copy(event_table.begin(), event_table.end(), table.begin());
    std::copy(occupancy_table.begin(), occupancy_table.end(), table.begin() + event_table.size());
    return table;
}();

// A table's texts placed by a hash of their length and their first, middle and last characters, so
// that a lookup compares the text with one entry at most. The multiplier is searched for when the
// program is built, until no two different texts share a slot; a text listed twice keeps the
// place of its first entry, as a search from the top would find.
class HashedTable {
public:
    template <std::size_t N>
    consteval explicit HashedTable(const std::array<Entry, N>& table) : entries_(table.data()) {
        for (const Entry& entry : table) {
            if (entry.text.empty()) throw std::invalid_argument("HashedTable: an empty text");
        }
        for (multiplier_ = 1; multiplier_ < 20000; multiplier_ += 2) {
            if (place(table)) return;
        }
        throw std::invalid_argument("HashedTable: no multiplier places every text alone");
    }

    std::optional<std::uint32_t> find(std::string_view text) const {
        if (text.empty()) return std::nullopt;
        const std::uint8_t at = slots_[slot_of(text, multiplier_)];
        if (at == empty_slot || !same_text(entries_[at].text, text)) return std::nullopt;
        return entries_[at].code;
    }

private:
    static constexpr std::size_t slot_count = 64;
    static constexpr std::uint8_t empty_slot = 0xff;

    // Texts of the same length up to 32 bytes are compared as overlapping words, without a
    // call; longer ones by the library.
    static bool same_text(std::string_view a, std::string_view b) {
        const std::size_t size = a.size();
        if (size != b.size()) return false;
        if (size > 32) return std::memcmp(a.data(), b.data(), size) == 0;
        if (size > 16) {
            return same_text(a.substr(0, 16), b.substr(0, 16)) &&
                   same_text(a.substr(size - 16), b.substr(size - 16));
        }
        if (size >= 8) {
            return load<std::uint64_t>(a.data()) == load<std::uint64_t>(b.data()) &&
                   load<std::uint64_t>(a.data() + size - 8) ==
                       load<std::uint64_t>(b.data() + size - 8);
        }
        if (size >= 4) {
            return load<std::uint32_t>(a.data()) == load<std::uint32_t>(b.data()) &&
                   load<std::uint32_t>(a.data() + size - 4) ==
                       load<std::uint32_t>(b.data() + size - 4);
        }
        for (std::size_t i = 0; i < size; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    template <typename Word> static Word load(const char* at) {
        Word word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }

    static constexpr std::size_t slot_of(std::string_view text, std::uint32_t multiplier) {
        const auto first = static_cast<unsigned char>(text.front());
        const auto middle = static_cast<unsigned char>(text[text.size() / 2]);
        const auto last = static_cast<unsigned char>(text.back());
        const auto key = static_cast<std::uint32_t>(text.size()) | std::uint32_t{first} << 8 |
                         std::uint32_t{middle} << 16 | std::uint32_t{last} << 24;
        std::uint32_t mixed = key * multiplier;
        mixed ^= mixed >> 16;
        return (mixed * 0x85ebca6bu) >> 26;
    }

    template <std::size_t N> constexpr bool place(const std::array<Entry, N>& table) {
        slots_.fill(empty_slot);
        for (std::size_t i = 0; i < N; ++i) {
            std::uint8_t& slot = slots_[slot_of(table[i].text, multiplier_)];
            if (slot == empty_slot) {
                slot = static_cast<std::uint8_t>(i);
            } else if (table[slot].text != table[i].text) {
                return false;
            }
        }
        return true;
    }

    const Entry* entries_;
    std::uint32_t multiplier_ = 1;
    std::array<std::uint8_t, slot_count> slots_{};
};

// In the order of Table.
constexpr std::array<HashedTable, 6> hashed_tables{
    HashedTable{device_table},   HashedTable{sensor_table},    HashedTable{event_table},
    HashedTable{function_table}, HashedTable{condition_table}, HashedTable{value_table},
};

} // namespace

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

std::optional<std::uint32_t> code_of(std::span<const Entry> table, std::string_view text) {
    for (const Entry& entry : table) {
        if (entry.text == text) return entry.code;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> code_of(Table table, std::string_view text) {
    const auto index = static_cast<std::size_t>(table);
    return index < hashed_tables.size() ? hashed_tables[index].find(text) : std::nullopt;
}

std::optional<std::string_view> name_of(std::span<const Entry> table, std::uint32_t code) {
    for (const Entry& entry : table) {
        if (entry.code == code) return entry.text;
    }
    return std::nullopt;
}

} // namespace corvane::core::dali_codes
