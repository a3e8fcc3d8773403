#include "core/commsettings/pargen_file.h"

#include "core/common/number_parser.h"
#include "core/common/product.h"
#include "core/common/text_table.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace corvane::core {

// clang-format off
const std::array<ParElement, par_element_count> par_elements = {{
    {"MQTT_Server_URL", ParForm::text, ""},
    {"MQTT_Server_Port", ParForm::number, "1883"},
    {"MQTT_Client_ID", ParForm::text, ""},
    {"MQTT_Keep_Alive", ParForm::number, ""},
    {"MQTT_Clean_Session", ParForm::flag_exact, "0"},
    {"MQTT_WillFlag", ParForm::flag_exact, "0"},
    {"MQTT_Will_Topic_Name", ParForm::text, ""},
    {"MQTT_Will_Message", ParForm::text, ""},
    {"MQTT_Will_Retained", ParForm::flag_exact, "0"},
    {"MQTT_Will_QoS", ParForm::index, "0", 3, 0},
    {"MQTT_PublishTopicConnection", ParForm::flag_exact, "0"},
    {"MQTT_Connection_Topic_Name", ParForm::text, ""},
    {"MQTT_Connection_Message", ParForm::text, ""},
    {"MQTT_Connection_Retained", ParForm::flag_exact, "0"},
    {"MQTT_Username", ParForm::text, ""},
    {"MQTT_Password", ParForm::text, ""},
    {"MQTT_ASync_Send_Time", ParForm::number, "10"},
    {"MQTT_Topic_DALI_Answer", ParForm::text, ""},
    {"Ethernet_IP1", ParForm::octet, "192"},
    {"Ethernet_IP2", ParForm::octet, "168"},
    {"Ethernet_IP3", ParForm::octet, "0"},
    {"Ethernet_IP4", ParForm::octet, "10"},
    {"Ethernet_SM1", ParForm::octet, "255"},
    {"Ethernet_SM2", ParForm::octet, "255"},
    {"Ethernet_SM3", ParForm::octet, "255"},
    {"Ethernet_SM4", ParForm::octet, "0"},
    {"Ethernet_GAT1", ParForm::octet, "192"},
    {"Ethernet_GAT2", ParForm::octet, "168"},
    {"Ethernet_GAT3", ParForm::octet, "0"},
    {"Ethernet_GAT4", ParForm::octet, "1"},
    {"Ethernet_EN_GAT", ParForm::flag_exact, "0"},
    {"Ethernet_DNS1", ParForm::octet, "8"},
    {"Ethernet_DNS2", ParForm::octet, "8"},
    {"Ethernet_DNS3", ParForm::octet, "8"},
    {"Ethernet_DNS4", ParForm::octet, "8"},
    {"Ethernet_EN_DNS", ParForm::flag_exact, "0"},
    {"WiFi_Type", ParForm::index, "0", 3, 0},
    {"WiFi_IP_Auto", ParForm::flag_int, "0"},
    {"WiFi_IP1", ParForm::octet, "192"},
    {"WiFi_IP2", ParForm::octet, "168"},
    {"WiFi_IP3", ParForm::octet, "0"},
    {"WiFi_IP4", ParForm::octet, "11"},
    {"WiFi_SM1", ParForm::octet, "255"},
    {"WiFi_SM2", ParForm::octet, "255"},
    {"WiFi_SM3", ParForm::octet, "255"},
    {"WiFi_SM4", ParForm::octet, "0"},
    {"WiFi_EN_Gateway", ParForm::flag_int, "0"},
    {"WiFi_GAT1", ParForm::octet, "192"},
    {"WiFi_GAT2", ParForm::octet, "168"},
    {"WiFi_GAT3", ParForm::octet, "0"},
    {"WiFi_GAT4", ParForm::octet, "1"},
    {"WiFi_EN_DNS", ParForm::flag_int, "0"},
    {"WiFi_DNS1", ParForm::octet, "8"},
    {"WiFi_DNS2", ParForm::octet, "8"},
    {"WiFi_DNS3", ParForm::octet, "8"},
    {"WiFi_DNS4", ParForm::octet, "8"},
    {"WiFi_Port", ParForm::number, "502"},
    {"WiFi_EN_WPS", ParForm::flag_int, "0"},
    {"WiFi_SSID", ParForm::text, ""},
    {"WiFi_PWD", ParForm::text, ""},
    {"WiFi_Secure_Type", ParForm::index, "0", 4, 0},
    {"WiFi_EN_DHCP", ParForm::flag_int, "0"},
    {"WiFi_DHCP_First_IP1", ParForm::octet, "192"},
    {"WiFi_DHCP_First_IP2", ParForm::octet, "168"},
    {"WiFi_DHCP_First_IP3", ParForm::octet, "0"},
    {"WiFi_DHCP_First_IP4", ParForm::octet, "200"},
    {"WiFi_DHCP_SM1", ParForm::octet, "255"},
    {"WiFi_DHCP_SM2", ParForm::octet, "255"},
    {"WiFi_DHCP_SM3", ParForm::octet, "255"},
    {"WiFi_DHCP_SM4", ParForm::octet, "0"},
    {"WiFi_Lease_Time", ParForm::number, "86400"},
    {"WiFi_Name", ParForm::text, ""},
    {"WiFi_Max_Client", ParForm::index, "0", 10, 0},
    {"WiFi_Channel", ParForm::index, "1", 12, 1},
    {"TLS_Enable", ParForm::flag_int, "0"},
    {"TLS_En_Server_Auth", ParForm::flag_int, "0"},
    {"TLS_Server_Auth_Certificate", ParForm::text, ""},
    {"TLS_En_Client_Auth", ParForm::flag_int, "0"},
    {"TLS_Client_Auth_Certificate", ParForm::text, ""},
    {"TLS_Client_Auth_Key", ParForm::text, ""},
    {"TLS_Client_Auth_Key_Password", ParForm::text, ""},
    {"NTP_Server_URL", ParForm::text, ""},
    {"NTP_Poll_Time", ParForm::number, "1000"},
    {"DALI_CONSOLE_PORT", ParForm::number, "10001"},
    {"DALI_DISABLE_SCAN", ParForm::flag_exact, "0"},
    {"DALI_ENABLE_DALI_2", ParForm::flag_exact, "0"},
}};
// clang-format on

namespace {

// The lists of the index elements: fixed items, or a run of texts of the table.
struct ParList {
    std::string_view element;
    std::vector<std::string> fixed;
    int first_text = 0;
    int last_text = -1;
};

const std::vector<ParList>& par_lists() {
    static const std::vector<ParList> lists = {
        {"MQTT_Will_QoS", {"0", "1", "2"}},
        {"WiFi_Type", {}, 481, 483},
        {"WiFi_Secure_Type", {}, 518, 521},
        {"WiFi_Max_Client", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"WiFi_Channel", {}, 542, 553},
    };
    return lists;
}

const ParList* list_of(const ParElement& element) {
    for (const ParList& list : par_lists())
        if (list.element == element.name) return &list;
    return nullptr;
}

} // namespace

std::vector<std::string> par_list_items(const ParElement& element, const TextTable& texts) {
    const ParList* list = list_of(element);
    if (!list) return {};
    if (list->last_text < list->first_text) return list->fixed;
    std::vector<std::string> items;
    for (int n = list->first_text; n <= list->last_text; ++n)
        items.push_back(texts[n]);
    return items;
}

bool par_list_from_texts(const ParElement& element) {
    const ParList* list = list_of(element);
    return list && list->last_text >= list->first_text;
}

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

Result<ParLoad> ParGenModel::load(const std::filesystem::path& path) {
    // Absent is absent; a path that cannot be looked at (a link loop, a folder without the
    // right to search it) is a failure to report, which the read below gives.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) {
        *this = ParGenModel();
        return ParLoad::missing;
    }
    Result<std::string> text = read_file(path);
    if (!text) {
        *this = ParGenModel();
        return text.failure();
    }
    if (Result<> loaded = load_text(std::move(*text), path.filename().string()); !loaded)
        return loaded.failure();
    return ParLoad::read;
}

Result<> ParGenModel::load_text(std::string text, std::string_view name) {
    *this = ParGenModel();
    const Result<xml::Document> doc = xml::Document::parse(std::move(text), name);
    if (!doc) return doc.failure();
    if (!doc->root()) return Failure::because(std::string(name) + ": no root element");
    const pugi::xml_node root = doc->root();
    for (std::size_t i = 0; i < par_elements.size(); ++i) {
        const ParElement& e = par_elements[i];
        if (const auto found = xml::child_text(root, std::string(e.name).c_str()))
            values_[i] = par_read_value(e, *found);
        else if (e.name == "MQTT_ASync_Send_Time")
            values_[i].clear(); // a file without it gives an empty send time, unlike no file at all
    }
    return {};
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
    // The broker's password and the TLS key's password are kept in it.
    return write_file_atomic(path, to_xml(), FileAccess::owner_only);
}

void ParGenModel::set_value(std::string_view name, std::string value) {
    values_[par_element_index(name)] = std::move(value);
}

int ParGenModel::index(std::string_view name) const {
    const auto n = parse_int(value(name));
    return n ? *n : -1;
}

} // namespace corvane::core
