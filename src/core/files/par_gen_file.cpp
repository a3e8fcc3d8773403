#include "core/files/par_gen_file.h"

#include "core/common/number_parser.h"
#include "core/common/xml_reader.h"

#include <stdexcept>
#include <unordered_map>

namespace corvane::core {

// clang-format off
const std::array<ParElement, par_element_count> par_elements = {{
    {par::MQTT_Server_URL, ParForm::text, ""},
    {par::MQTT_Server_Port, ParForm::number, "1883"},
    {par::MQTT_Client_ID, ParForm::text, ""},
    {par::MQTT_Keep_Alive, ParForm::number, ""},
    {par::MQTT_Clean_Session, ParForm::flag_byte, "0"},
    {par::MQTT_WillFlag, ParForm::flag_byte, "0"},
    {par::MQTT_Will_Topic_Name, ParForm::text, ""},
    {par::MQTT_Will_Message, ParForm::text, ""},
    {par::MQTT_Will_Retained, ParForm::flag_byte, "0"},
    {par::MQTT_Will_QoS, ParForm::index, "0", 3, 0},
    {par::MQTT_PublishTopicConnection, ParForm::flag_byte, "0"},
    {par::MQTT_Connection_Topic_Name, ParForm::text, ""},
    {par::MQTT_Connection_Message, ParForm::text, ""},
    {par::MQTT_Connection_Retained, ParForm::flag_byte, "0"},
    {par::MQTT_Username, ParForm::text, ""},
    {par::MQTT_Password, ParForm::text, ""},
    {par::MQTT_ASync_Send_Time, ParForm::number, "10"},
    {par::MQTT_Topic_DALI_Answer, ParForm::text, ""},
    {par::Ethernet_IP1, ParForm::octet, "192"},
    {par::Ethernet_IP2, ParForm::octet, "168"},
    {par::Ethernet_IP3, ParForm::octet, "0"},
    {par::Ethernet_IP4, ParForm::octet, "10"},
    {par::Ethernet_SM1, ParForm::octet, "255"},
    {par::Ethernet_SM2, ParForm::octet, "255"},
    {par::Ethernet_SM3, ParForm::octet, "255"},
    {par::Ethernet_SM4, ParForm::octet, "0"},
    {par::Ethernet_GAT1, ParForm::octet, "192"},
    {par::Ethernet_GAT2, ParForm::octet, "168"},
    {par::Ethernet_GAT3, ParForm::octet, "0"},
    {par::Ethernet_GAT4, ParForm::octet, "1"},
    {par::Ethernet_EN_GAT, ParForm::flag_exact, "0"},
    {par::Ethernet_DNS1, ParForm::octet, "8"},
    {par::Ethernet_DNS2, ParForm::octet, "8"},
    {par::Ethernet_DNS3, ParForm::octet, "8"},
    {par::Ethernet_DNS4, ParForm::octet, "8"},
    {par::Ethernet_EN_DNS, ParForm::flag_exact, "0"},
    {par::WiFi_Type, ParForm::index, "0", 3, 0},
    {par::WiFi_IP_Auto, ParForm::flag_int, "0"},
    {par::WiFi_IP1, ParForm::octet, "192"},
    {par::WiFi_IP2, ParForm::octet, "168"},
    {par::WiFi_IP3, ParForm::octet, "0"},
    {par::WiFi_IP4, ParForm::octet, "11"},
    {par::WiFi_SM1, ParForm::octet, "255"},
    {par::WiFi_SM2, ParForm::octet, "255"},
    {par::WiFi_SM3, ParForm::octet, "255"},
    {par::WiFi_SM4, ParForm::octet, "0"},
    {par::WiFi_EN_Gateway, ParForm::flag_int, "0"},
    {par::WiFi_GAT1, ParForm::octet, "192"},
    {par::WiFi_GAT2, ParForm::octet, "168"},
    {par::WiFi_GAT3, ParForm::octet, "0"},
    {par::WiFi_GAT4, ParForm::octet, "1"},
    {par::WiFi_EN_DNS, ParForm::flag_int, "0"},
    {par::WiFi_DNS1, ParForm::octet, "8"},
    {par::WiFi_DNS2, ParForm::octet, "8"},
    {par::WiFi_DNS3, ParForm::octet, "8"},
    {par::WiFi_DNS4, ParForm::octet, "8"},
    {par::WiFi_Port, ParForm::number, "502"},
    {par::WiFi_EN_WPS, ParForm::flag_int, "0"},
    {par::WiFi_SSID, ParForm::text, ""},
    {par::WiFi_PWD, ParForm::text, ""},
    {par::WiFi_Secure_Type, ParForm::index, "0", 4, 0},
    {par::WiFi_EN_DHCP, ParForm::flag_int, "0"},
    {par::WiFi_DHCP_First_IP1, ParForm::octet, "192"},
    {par::WiFi_DHCP_First_IP2, ParForm::octet, "168"},
    {par::WiFi_DHCP_First_IP3, ParForm::octet, "0"},
    {par::WiFi_DHCP_First_IP4, ParForm::octet, "200"},
    {par::WiFi_DHCP_SM1, ParForm::octet, "255"},
    {par::WiFi_DHCP_SM2, ParForm::octet, "255"},
    {par::WiFi_DHCP_SM3, ParForm::octet, "255"},
    {par::WiFi_DHCP_SM4, ParForm::octet, "0"},
    {par::WiFi_Lease_Time, ParForm::number, "86400"},
    {par::WiFi_Name, ParForm::text, ""},
    {par::WiFi_Max_Client, ParForm::index, "0", 10, 0},
    {par::WiFi_Channel, ParForm::index, "1", 12, 1},
    {par::TLS_Enable, ParForm::flag_int, "0"},
    {par::TLS_En_Server_Auth, ParForm::flag_int, "0"},
    {par::TLS_Server_Auth_Certificate, ParForm::text, ""},
    {par::TLS_En_Client_Auth, ParForm::flag_int, "0"},
    {par::TLS_Client_Auth_Certificate, ParForm::text, ""},
    {par::TLS_Client_Auth_Key, ParForm::text, ""},
    {par::TLS_Client_Auth_Key_Password, ParForm::text, ""},
    {par::NTP_Server_URL, ParForm::text, ""},
    {par::NTP_Poll_Time, ParForm::number, ""},
    {par::DALI_CONSOLE_PORT, ParForm::number, "10001"},
    {par::DALI_DISABLE_SCAN, ParForm::flag_exact, "0"},
    {par::DALI_ENABLE_DALI_2, ParForm::flag_exact, "0"},
}};
// clang-format on

std::size_t par_element_index(std::string_view name) {
    static const std::unordered_map<std::string_view, std::size_t> positions = [] {
        std::unordered_map<std::string_view, std::size_t> m;
        for (std::size_t i = 0; i < par_elements.size(); ++i)
            m.emplace(par_elements[i].name, i);
        return m;
    }();
    const auto it = positions.find(name);
    if (it == positions.end()) throw std::out_of_range("no ParGen element " + std::string(name));
    return it->second;
}

std::int32_t par_flag_number(std::string_view text) {
    return parse_int(text).value_or(0);
}

bool par_flag_on(ParForm form, std::string_view text) {
    switch (form) {
    case ParForm::flag_exact:
        return text == "1";
    case ParForm::flag_byte:
        return (static_cast<std::uint32_t>(par_flag_number(text)) & 0xFFu) != 0;
    case ParForm::flag_int:
        return par_flag_number(text) != 0;
    case ParForm::text:
    case ParForm::number:
    case ParForm::octet:
    case ParForm::index:
        break;
    }
    return false;
}

std::string par_read_value(const ParElement& element, std::string_view text) {
    switch (element.form) {
    case ParForm::text:
    case ParForm::number:
    case ParForm::octet:
        return std::string(text);
    case ParForm::flag_exact:
    case ParForm::flag_byte:
    case ParForm::flag_int:
        return par_flag_on(element.form, text) ? "1" : "0";
    case ParForm::index: {
        const auto n = parse_int(text);
        const int index = n ? *n : element.non_integer_index;
        // An index outside the list selects nothing, which is written back as -1.
        return std::to_string(index >= 0 && index < element.list_size ? index : -1);
    }
    }
    return std::string(element.default_value);
}

namespace par_gen_file {

std::vector<std::string> default_values() {
    std::vector<std::string> values;
    values.reserve(par_elements.size());
    for (const ParElement& e : par_elements)
        values.emplace_back(e.default_value);
    return values;
}

Reading read(pugi::xml_node root) {
    Reading reading;
    reading.root_name = root.name();
    reading.values = default_values();
    for (std::size_t i = 0; i < par_elements.size(); ++i) {
        const ParElement& e = par_elements[i];
        if (const auto found = xml::child_text(root, e.name.data()))
            reading.values[i] = par_read_value(e, *found);
        else if (e.name == par::MQTT_ASync_Send_Time)
            reading.values[i].clear(); // a file without it gives an empty send time, unlike no file
    }
    return reading;
}

Result<std::optional<Reading>> load(const std::filesystem::path& path) {
    Result<std::optional<xml::Document>> doc = xml::Document::load_if_present(path);
    if (!doc) return doc.failure();
    if (!*doc) return std::optional<Reading>();
    return std::optional<Reading>(read((*doc)->root()));
}

} // namespace par_gen_file

} // namespace corvane::core
