#include "core/image/number_fields.h"

#include "core/fleet/placeholder.h"

#include <cstdint>
#include <limits>

namespace corvane::core {

std::int64_t NumberField::high() const {
    switch (width) {
    case FieldWidth::u8:
        return 0xFF;
    case FieldWidth::u16:
        return 0xFFFF;
    case FieldWidth::u32:
        break;
    }
    return std::numeric_limits<std::int32_t>::max();
}

std::string NumberField::place() const {
    if (section.empty()) return std::string(name);
    return std::string(section) + "." + std::string(name);
}

bool arrives_as_typed(const NumberField& field, std::string_view text) {
    const std::string_view read = field.trimmed ? trim(text) : text;
    if (read.empty()) return true;
    const auto value = parse_int(read);
    if (!value) return fleet::holds_placeholder(read); // a template's value is taken as typed
    return *value >= 0 && *value <= field.high();
}

std::string narrowed_message(const NarrowedValue& value) {
    const NumberField& field = *value.field;
    std::string message = std::string(field.caption) + " " + value.text + " is stored as " +
                          std::to_string(value.stored);
    const std::string_view read = field.trimmed ? trim(value.text) : value.text;
    // Parsing again tells the two reasons apart: 300 for Brightness parses, is stored as 300 - 256
    // = 44, and gets the range 0 to 255.
    if (parse_int(read))
        message += ": the converter takes 0 to " + std::to_string(field.high()) + " there";
    else
        message += ": it is not a whole number";
    return message;
}

void NumberReader::note(const NumberField& field, const char* text, int row,
                        std::uint32_t stored) const {
    // The callers have tested narrowed_ for null. The entry copies the text but points to the
    // field, which must outlive the list.
    if (!arrives_as_typed(field, text)) narrowed_->push_back({&field, row, text, stored});
}

std::span<const NumberField* const> all_number_fields() {
    namespace f = number_fields;
    // Static, because the returned span only views the array.
    static constexpr const NumberField* table[] = {
        &f::MQTT_Server_Port,   &f::MQTT_Keep_Alive, &f::MQTT_ASync_Send_Time,
        &f::Ethernet_IP[0],     &f::Ethernet_IP[1],  &f::Ethernet_IP[2],
        &f::Ethernet_IP[3],     &f::Ethernet_SM[0],  &f::Ethernet_SM[1],
        &f::Ethernet_SM[2],     &f::Ethernet_SM[3],  &f::Ethernet_GAT[0],
        &f::Ethernet_GAT[1],    &f::Ethernet_GAT[2], &f::Ethernet_GAT[3],
        &f::Ethernet_DNS[0],    &f::Ethernet_DNS[1], &f::Ethernet_DNS[2],
        &f::Ethernet_DNS[3],    &f::NTP_Poll_Time,   &f::DALI_CONSOLE_PORT,
        &f::publish_Dimension,  &f::publish_Time,    &f::subscribe_Dimension,
        &f::subscribe_Position, &f::function_Val,    &f::function_Next_Function,
        &f::rule_ChannelNumber, &f::rule_Instance,   &f::rule_Command,
        &f::rule_TimeSend,      &f::rule_TimeOut,    &f::rule_Position,
    };
    return table;
}

} // namespace corvane::core
