#include "core/image/gen_param.h"

#include "core/files/par_gen_file.h"
#include "core/image/byte_buffer.h"
#include "core/image/number_fields.h"
#include "core/image/setting_elements.h"

#include <string>

namespace corvane::core {

namespace layout = gen_param_layout;

namespace {

using Octets = std::array<std::uint8_t, 4>;

// An element's number as the field keeps it; the field's default when it is missing or does not
// convert.
std::uint32_t read_number(const SettingElements& root, const NumberField& field,
                          const NumberReader& numbers) {
    // The optional stays in a local so that the pointer from c_str() is still valid while read()
    // runs; a missing element is passed on as nullptr.
    const auto text = root.text(field.name);
    return numbers.read(field, text ? text->c_str() : nullptr);
}

// Four octets, each with its own default.
Octets read_octets(const SettingElements& root, const std::array<NumberField, 4>& fields,
                   const NumberReader& numbers) {
    Octets octets{};
    for (std::size_t i = 0; i < 4; ++i)
        octets[i] = static_cast<std::uint8_t>(read_number(root, fields[i], numbers));
    return octets;
}

// A flag of the form flag_exact.
bool flag_on(const SettingElements& root, std::string_view name) {
    const auto text = root.text(name);
    return text && par_flag_on(ParForm::flag_exact, *text);
}

} // namespace

void TGen_Param::reset() {
    // Clearing comes first, since the later steps write only some of the offsets and the rest have
    // to read as 0.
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
    // An all-ones gateway stands for none, as in apply_general_settings(). DNS_Server gets no such
    // mark here and stays 0 until settings are applied.
    std::fill_n(bytes_.begin() + layout::Gateway, 4, 0xFF);
    put_u16(layout::DALI_Console_Port, 10001);
}

void TGen_Param::apply_general_settings(pugi::xml_node settings) {
    apply_general_settings(SettingElements(settings), NumberReader());
}

void TGen_Param::apply_general_settings(const SettingElements& root, const NumberReader& numbers) {
    namespace fields = number_fields;
    const Octets ip = read_octets(root, fields::Ethernet_IP, numbers);
    const Octets mask = read_octets(root, fields::Ethernet_SM, numbers);
    // Without its box the address is not read at all: all ones tell the device there is none.
    constexpr Octets none{0xFF, 0xFF, 0xFF, 0xFF};
    const Octets gateway = flag_on(root, par::Ethernet_EN_GAT)
                               ? read_octets(root, fields::Ethernet_GAT, numbers)
                               : none;
    const Octets dns = flag_on(root, par::Ethernet_EN_DNS)
                           ? read_octets(root, fields::Ethernet_DNS, numbers)
                           : none;

    std::copy(ip.begin(), ip.end(), bytes_.begin() + layout::Device_IP);
    std::copy(mask.begin(), mask.end(), bytes_.begin() + layout::Subnet_Mask);
    std::copy(gateway.begin(), gateway.end(), bytes_.begin() + layout::Gateway);
    std::copy(dns.begin(), dns.end(), bytes_.begin() + layout::DNS_Server);
    put_u16(layout::DALI_Console_Port, read_number(root, fields::DALI_CONSOLE_PORT, numbers));

    std::uint32_t flags = 0;
    if (flag_on(root, par::DALI_DISABLE_SCAN)) flags |= layout::flag_dali_scan_disabled;
    if (flag_on(root, par::DALI_ENABLE_DALI_2)) flags |= layout::flag_dali2_enabled;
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

// The returned reference is to the member itself, so it lives as long as this object. Calling
// twice gives the same checksum, because the sum stops before the checksum field.
const TGen_Param::Image& TGen_Param::finish() {
    put_u32(layout::Checksum, checksum_of(bytes_.data()));
    return bytes_;
}

// The caller must supply at least 2044 readable bytes, as no length is passed. The largest sum,
// 2044 * 255 = 521220, fits easily in 32 bits.
std::uint32_t TGen_Param::checksum_of(const std::uint8_t* record) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < layout::Checksum; ++i)
        sum += record[i];
    return sum;
}

// Neither put checks its offset; the field must end within the record. The checksum is the
// tightest case: 0x7FC + 4 = 2048.
void TGen_Param::put_u16(std::size_t offset, std::uint32_t value) {
    store_u16(bytes_.data() + offset, value);
}
void TGen_Param::put_u32(std::size_t offset, std::uint32_t value) {
    store_u32(bytes_.data() + offset, value);
}

} // namespace corvane::core
