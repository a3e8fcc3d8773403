#pragma once

#include <cstddef>
#include <cstdint>

// Where the converter finds each configuration image in its memory, and the image sizes.
namespace corvane::core::memory_map {

inline constexpr std::uint32_t bank1_address = 0x07000;      // general-parameter record
inline constexpr std::uint32_t mqtt_image_address = 0x80000; // bank 2
inline constexpr std::uint32_t dali_image_address = 0xA0000; // bank 3
inline constexpr std::uint32_t dali2_rules_address = dali_image_address;
inline constexpr std::uint32_t dali2_functions_address = 0xA1400;
inline constexpr std::uint32_t dali_device_flags_address = 0xA2000;

inline constexpr std::size_t bank1_size = 2048;
inline constexpr std::size_t dali_image_size = 8358;
// The MQTT image must end before the DALI image starts.
inline constexpr std::size_t mqtt_image_max_size = dali_image_address - mqtt_image_address;

} // namespace corvane::core::memory_map
