#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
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
inline std::optional<std::uint32_t> code_of(Table table, std::string_view text);
// The first text listed with this code, if any; for naming codes in a decoded image.
std::optional<std::string_view> name_of(std::span<const Entry> table, std::uint32_t code);

namespace detail {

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
        // Odd multipliers from the golden-ratio one: the top bits of the product depend on
        // every bit of the key.
        for (multiplier_ = 0x9E3779B1u; multiplier_ < 0x9E3779B1u + 40000u; multiplier_ += 2) {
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
        return (key * multiplier) >> 26;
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

// The tables in the order of Table, made when the program is built.
extern const std::array<HashedTable, 6> hashed_tables;

} // namespace detail

inline std::optional<std::uint32_t> code_of(Table table, std::string_view text) {
    return detail::hashed_tables[static_cast<std::size_t>(table)].find(text);
}

} // namespace corvane::core::dali_codes
