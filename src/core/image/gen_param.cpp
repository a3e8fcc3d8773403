#include "core/image/gen_param.h"

#include "core/common/number_parser.h"
#include "core/image/byte_buffer.h"
#include "core/image/setting_elements.h"

#include <string>

namespace corvane::core {

namespace layout = gen_param_layout;

namespace {

using Octets = std::array<std::uint8_t, 4>;

// An element's text as a decimal integer; the default when it is missing or does not convert.
std::int32_t read_int(const SettingElements& root, std::string_view name, std::int32_t fallback) {
    const auto text = root.text(name);
    if (!text) return fallback;
    return parse_int(*text).value_or(fallback);
}

// Four octets from the elements prefix1 .. prefix4, each with its own default.
Octets read_octets(const SettingElements& root, const std::string& prefix, const Octets& defaults) {
    Octets octets{};
    for (int i = 0; i < 4; ++i) {
        const std::int32_t value = read_int(root, prefix + std::to_string(i + 1), defaults[i]);
        octets[i] = static_cast<std::uint8_t>(value);
    }
    return octets;
}

bool is_exactly_one(const SettingElements& root, std::string_view name) {
    const auto text = root.text(name);
    return text && *text == "1";
}

} // namespace

void TGen_Param::reset() {
    bytes_.fill(0);
    for (const auto& word : layout::family_words) {
        if (word.width == 2)
            put_u16(word.offset, word.value);
        else
            put_u32(word.offset, word.value);
    }
    std::fill_n(bytes_.begin() + layout::family_bytes_offset, layout::family_bytes_count,
                layout::family_bytes_value);
    const Octets ip{192, 168, 2, 205};
    const Octets mask{255, 255, 255, 0};
    std::copy(ip.begin(), ip.end(), bytes_.begin() + layout::Device_IP);
    std::copy(mask.begin(), mask.end(), bytes_.begin() + layout::Subnet_Mask);
    std::fill_n(bytes_.begin() + layout::Gateway, 4, 0xFF);
    put_u16(layout::DALI_Console_Port, 10001);
}

void TGen_Param::apply_general_settings(pugi::xml_node settings) {
    apply_general_settings(SettingElements(settings));
}

void TGen_Param::apply_general_settings(const SettingElements& root) {
    const Octets ip = read_octets(root, "Ethernet_IP", {192, 168, 0, 10});
    const Octets mask = read_octets(root, "Ethernet_SM", {255, 255, 255, 0});
    Octets gateway = read_octets(root, "Ethernet_GAT", {192, 168, 0, 1});
    if (!is_exactly_one(root, "Ethernet_EN_GAT")) gateway.fill(0xFF);
    Octets dns = read_octets(root, "Ethernet_DNS", {8, 8, 8, 8});
    if (!is_exactly_one(root, "Ethernet_EN_DNS")) dns.fill(0xFF);

    std::copy(ip.begin(), ip.end(), bytes_.begin() + layout::Device_IP);
    std::copy(mask.begin(), mask.end(), bytes_.begin() + layout::Subnet_Mask);
    std::copy(gateway.begin(), gateway.end(), bytes_.begin() + layout::Gateway);
    std::copy(dns.begin(), dns.end(), bytes_.begin() + layout::DNS_Server);
    put_u16(layout::DALI_Console_Port,
            static_cast<std::uint32_t>(read_int(root, "DALI_CONSOLE_PORT", 10001)));

    std::uint32_t flags = 0;
    if (is_exactly_one(root, "DALI_DISABLE_SCAN")) flags |= layout::flag_dali_scan_disabled;
    if (is_exactly_one(root, "DALI_ENABLE_DALI_2")) flags |= layout::flag_dali2_enabled;
    put_u32(layout::DALI_Option_Flags, flags);
}

void TGen_Param::set_dali2_counts(std::uint32_t position_count, std::uint32_t rule_count) {
    put_u32(layout::DALI2_Position_Count, position_count);
    put_u32(layout::DALI2_Rule_Count, rule_count);
}

void TGen_Param::set_image_addresses(std::uint32_t mqtt_image, std::uint32_t dali2_rules,
                                     std::uint32_t dali2_functions,
                                     std::uint32_t dali_device_flags) {
    put_u32(layout::MQTT_Image_Add, mqtt_image);
    put_u32(layout::DALI2_Rules_Add, dali2_rules);
    put_u32(layout::DALI2_Functions_Add, dali2_functions);
    put_u32(layout::DALI_Device_Flags_Add, dali_device_flags);
}

const TGen_Param::Image& TGen_Param::finish() {
    put_u32(layout::Checksum, checksum_of(bytes_.data()));
    return bytes_;
}

std::uint32_t TGen_Param::checksum_of(const std::uint8_t* record) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < layout::Checksum; ++i)
        sum += record[i];
    return sum;
}

void TGen_Param::put_u16(std::size_t offset, std::uint32_t value) {
    store_u16(bytes_.data() + offset, value);
}
void TGen_Param::put_u32(std::size_t offset, std::uint32_t value) {
    store_u32(bytes_.data() + offset, value);
}

} // namespace corvane::core
