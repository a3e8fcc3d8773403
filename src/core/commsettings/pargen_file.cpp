#include "core/commsettings/pargen_file.h"

#include "core/common/number_parser.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"
#include "core/shell/product.h"

#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace corvane::core {

// clang-format off
const std::array<ParElement, par_element_count> par_elements = {{
    {"MQTT_Server_URL", ParForm::text, "E_MQTT_Server", ""},
    {"MQTT_Server_Port", ParForm::number, "E_MQTT_Server_Port", "1883"},
    {"MQTT_Client_ID", ParForm::text, "E_MQTT_Client_ID", ""},
    {"MQTT_Keep_Alive", ParForm::number, "E_MQTT_Keep_Alive", ""},
    {"MQTT_Clean_Session", ParForm::flag_exact, "CB_MQTT_Clean_Session", "0"},
    {"MQTT_WillFlag", ParForm::flag_exact, "CB_MQTT_WillFlag", "0"},
    {"MQTT_Will_Topic_Name", ParForm::text, "E_MQTT_Will_TopicName", ""},
    {"MQTT_Will_Message", ParForm::text, "E_MQTT_Will_Message", ""},
    {"MQTT_Will_Retained", ParForm::flag_exact, "CB_MQTT_Will_Retained", "0"},
    {"MQTT_Will_QoS", ParForm::index, "CB_MQTT_Will_QoS", "0", 3, 0},
    {"MQTT_PublishTopicConnection", ParForm::flag_exact, "CB_MQTT_PublishTopicConnection", "0"},
    {"MQTT_Connection_Topic_Name", ParForm::text, "E_MQTT_Connection_TopicName", ""},
    {"MQTT_Connection_Message", ParForm::text, "E_MQTT_Connection_Message", ""},
    {"MQTT_Connection_Retained", ParForm::flag_exact, "CB_MQTT_Connection_Retained", "0"},
    {"MQTT_Username", ParForm::text, "E_MQTT_Username", ""},
    {"MQTT_Password", ParForm::text, "E_MQTT_Password", ""},
    {"MQTT_ASync_Send_Time", ParForm::number, "E_MQTT_ASync_Send_Time", "10"},
    {"MQTT_Topic_DALI_Answer", ParForm::text, "E_MQTT_TopicDALIAns", ""},
    {"Ethernet_IP1", ParForm::octet, "E_Ethernet_IP1", "192"},
    {"Ethernet_IP2", ParForm::octet, "E_Ethernet_IP2", "168"},
    {"Ethernet_IP3", ParForm::octet, "E_Ethernet_IP3", "0"},
    {"Ethernet_IP4", ParForm::octet, "E_Ethernet_IP4", "10"},
    {"Ethernet_SM1", ParForm::octet, "E_Ethernet_SM1", "255"},
    {"Ethernet_SM2", ParForm::octet, "E_Ethernet_SM2", "255"},
    {"Ethernet_SM3", ParForm::octet, "E_Ethernet_SM3", "255"},
    {"Ethernet_SM4", ParForm::octet, "E_Ethernet_SM4", "0"},
    {"Ethernet_GAT1", ParForm::octet, "E_Ethernet_GAT1", "192"},
    {"Ethernet_GAT2", ParForm::octet, "E_Ethernet_GAT2", "168"},
    {"Ethernet_GAT3", ParForm::octet, "E_Ethernet_GAT3", "0"},
    {"Ethernet_GAT4", ParForm::octet, "E_Ethernet_GAT4", "1"},
    {"Ethernet_EN_GAT", ParForm::flag_exact, "CB_Ethernet_En_GAT", "0"},
    {"Ethernet_DNS1", ParForm::octet, "E_Ethernet_DNS1", "8"},
    {"Ethernet_DNS2", ParForm::octet, "E_Ethernet_DNS2", "8"},
    {"Ethernet_DNS3", ParForm::octet, "E_Ethernet_DNS3", "8"},
    {"Ethernet_DNS4", ParForm::octet, "E_Ethernet_DNS4", "8"},
    {"Ethernet_EN_DNS", ParForm::flag_exact, "CB_Ethernet_DNS", "0"},
    {"WiFi_Type", ParForm::index, "CB_WiFi_Type", "0", 3, 0},
    {"WiFi_IP_Auto", ParForm::flag_int, "CB_WiFi_IP_Auto", "0"},
    {"WiFi_IP1", ParForm::octet, "E_WiFi_IP1", "192"},
    {"WiFi_IP2", ParForm::octet, "E_WiFi_IP2", "168"},
    {"WiFi_IP3", ParForm::octet, "E_WiFi_IP3", "0"},
    {"WiFi_IP4", ParForm::octet, "E_WiFi_IP4", "11"},
    {"WiFi_SM1", ParForm::octet, "E_WiFi_SM1", "255"},
    {"WiFi_SM2", ParForm::octet, "E_WiFi_SM2", "255"},
    {"WiFi_SM3", ParForm::octet, "E_WiFi_SM3", "255"},
    {"WiFi_SM4", ParForm::octet, "E_WiFi_SM4", "0"},
    {"WiFi_EN_Gateway", ParForm::flag_int, "CB_WiFi_En_Gat", "0"},
    {"WiFi_GAT1", ParForm::octet, "E_WiFi_GAT1", "192"},
    {"WiFi_GAT2", ParForm::octet, "E_WiFi_GAT2", "168"},
    {"WiFi_GAT3", ParForm::octet, "E_WiFi_GAT3", "0"},
    {"WiFi_GAT4", ParForm::octet, "E_WiFi_GAT4", "1"},
    {"WiFi_EN_DNS", ParForm::flag_int, "CB_WiFi_En_DNS", "0"},
    {"WiFi_DNS1", ParForm::octet, "E_WiFi_DNS1", "8"},
    {"WiFi_DNS2", ParForm::octet, "E_WiFi_DNS2", "8"},
    {"WiFi_DNS3", ParForm::octet, "E_WiFi_DNS3", "8"},
    {"WiFi_DNS4", ParForm::octet, "E_WiFi_DNS4", "8"},
    {"WiFi_Port", ParForm::number, "E_WiFi_Port", "502"},
    {"WiFi_EN_WPS", ParForm::flag_int, "CB_WiFi_En_WPS", "0"},
    {"WiFi_SSID", ParForm::text, "E_WiFi_SSID", ""},
    {"WiFi_PWD", ParForm::text, "E_WiFi_Password", ""},
    {"WiFi_Secure_Type", ParForm::index, "CB_WiFi_Secure_Type", "0", 4, 0},
    {"WiFi_EN_DHCP", ParForm::flag_int, "CB_WiFi_En_DHCP", "0"},
    {"WiFi_DHCP_First_IP1", ParForm::octet, "E_WiFi_DHCP_First_IP1", "192"},
    {"WiFi_DHCP_First_IP2", ParForm::octet, "E_WiFi_DHCP_First_IP2", "168"},
    {"WiFi_DHCP_First_IP3", ParForm::octet, "E_WiFi_DHCP_First_IP3", "0"},
    {"WiFi_DHCP_First_IP4", ParForm::octet, "E_WiFi_DHCP_First_IP4", "200"},
    {"WiFi_DHCP_SM1", ParForm::octet, "E_WiFi_DHCP_SM1", "255"},
    {"WiFi_DHCP_SM2", ParForm::octet, "E_WiFi_DHCP_SM2", "255"},
    {"WiFi_DHCP_SM3", ParForm::octet, "E_WiFi_DHCP_SM3", "255"},
    {"WiFi_DHCP_SM4", ParForm::octet, "E_WiFi_DHCP_SM4", "0"},
    {"WiFi_Lease_Time", ParForm::number, "E_WiFi_Lease_Time", "86400"},
    {"WiFi_Name", ParForm::text, "E_WiFi_Name", ""},
    {"WiFi_Max_Client", ParForm::index, "CB_WiFi_Max_Client", "0", 10, 0},
    {"WiFi_Channel", ParForm::index, "CB_WiFi_Channel", "1", 12, 1},
    {"TLS_Enable", ParForm::flag_int, "CB_TLS_Enable", "0"},
    {"TLS_En_Server_Auth", ParForm::flag_int, "CB_TLS_En_Server_Auth", "0"},
    {"TLS_Server_Auth_Certificate", ParForm::text, "E_TLS_Server_Cert", ""},
    {"TLS_En_Client_Auth", ParForm::flag_int, "CB_TLS_En_Client_Auth", "0"},
    {"TLS_Client_Auth_Certificate", ParForm::text, "E_TLS_Client_Cert", ""},
    {"TLS_Client_Auth_Key", ParForm::text, "E_TLS_Client_Cert_Key", ""},
    {"TLS_Client_Auth_Key_Password", ParForm::text, "E_TLS_Client_Cert_Key_Pass", ""},
    {"NTP_Server_URL", ParForm::text, "E_NTP_Server_URL", ""},
    {"NTP_Poll_Time", ParForm::number, "E_NTP_Poll_Time", ""},
    {"DALI_CONSOLE_PORT", ParForm::number, "E_DALI_Console_Port", "10001"},
    {"DALI_DISABLE_SCAN", ParForm::flag_exact, "CB_DALI_Disable_Scan", "0"},
    {"DALI_ENABLE_DALI_2", ParForm::flag_exact, "CB_DALI_En_DALI2", "0"},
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

std::string par_read_value(const ParElement& element, std::string_view text) {
    switch (element.form) {
    case ParForm::text:
    case ParForm::number:
    case ParForm::octet:
        return std::string(text);
    case ParForm::flag_exact:
        return text == "1" ? "1" : "0";
    case ParForm::flag_int: {
        const auto n = parse_int(text);
        if (!n) return std::string(element.default_value);
        return *n == 1 ? "1" : "0";
    }
    case ParForm::index: {
        const auto n = parse_int(text);
        const int index = n ? *n : element.non_integer_index;
        // An index outside the list selects nothing, which is written back as -1.
        return std::to_string(index >= 0 && index < element.list_size ? index : -1);
    }
    }
    return std::string(element.default_value);
}

ParGenModel::ParGenModel() {
    values_.reserve(par_elements.size());
    for (const ParElement& e : par_elements)
        values_.emplace_back(e.default_value);
}

ParLoad ParGenModel::load(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        *this = ParGenModel();
        return ParLoad::missing;
    }
    std::string text;
    if (!read_file(path, text, error)) {
        *this = ParGenModel();
        return ParLoad::unreadable;
    }
    return load_text(std::move(text), path.filename().string(), error);
}

ParLoad ParGenModel::load_text(std::string text, std::string_view name, std::string& error) {
    *this = ParGenModel();
    const auto doc = xml::Document::parse(std::move(text), name, error);
    if (!doc || !doc->root()) {
        if (doc) error = std::string(name) + ": no root element";
        return ParLoad::unreadable;
    }
    const pugi::xml_node root = doc->root();
    for (std::size_t i = 0; i < par_elements.size(); ++i) {
        const ParElement& e = par_elements[i];
        if (const auto found = xml::child_text(root, std::string(e.name).c_str()))
            values_[i] = par_read_value(e, *found);
        else if (e.name == "MQTT_ASync_Send_Time")
            values_[i].clear(); // a file without it gives an empty send time, unlike no file at all
    }
    return ParLoad::read;
}

std::string ParGenModel::to_xml() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Par_Gen");
    for (std::size_t i = 0; i < par_elements.size(); ++i) {
        pugi::xml_node node = root.append_child(std::string(par_elements[i].name).c_str());
        if (!values_[i].empty()) node.append_child(pugi::node_pcdata).set_value(values_[i].c_str());
    }
    xml::append_version_comment(doc, Software_Version);
    return xml::document_text(doc);
}

WriteResult ParGenModel::save(const std::filesystem::path& path) const {
    return write_file_atomic(path, to_xml());
}

void ParGenModel::set_value(std::string_view name, std::string value) {
    values_[par_element_index(name)] = std::move(value);
}

int ParGenModel::index(std::string_view name) const {
    const auto n = parse_int(value(name));
    return n ? *n : -1;
}

} // namespace corvane::core
