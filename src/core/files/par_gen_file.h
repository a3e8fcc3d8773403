#pragma once

#include "core/common/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// ParGen.xml, the communication settings: its element names, how each value is written and
// read back, and its one reading, which the communication window and the project check take.
// The compiler finds the elements its own, quicker way, with these names and the same flag
// readings, and is tested against this reading.
namespace corvane::core {

namespace par_gen_file {
inline constexpr const char* file_name = "ParGen.xml";
// The root the file is written with; any first element is read as the root.
inline constexpr const char* root_name = "Par_Gen";
} // namespace par_gen_file

// The names of the 86 elements, in the order the file is written. Each is also a C string.
namespace par {
inline constexpr std::string_view MQTT_Server_URL = "MQTT_Server_URL";
inline constexpr std::string_view MQTT_Server_Port = "MQTT_Server_Port";
inline constexpr std::string_view MQTT_Client_ID = "MQTT_Client_ID";
inline constexpr std::string_view MQTT_Keep_Alive = "MQTT_Keep_Alive";
inline constexpr std::string_view MQTT_Clean_Session = "MQTT_Clean_Session";
inline constexpr std::string_view MQTT_WillFlag = "MQTT_WillFlag";
inline constexpr std::string_view MQTT_Will_Topic_Name = "MQTT_Will_Topic_Name";
inline constexpr std::string_view MQTT_Will_Message = "MQTT_Will_Message";
inline constexpr std::string_view MQTT_Will_Retained = "MQTT_Will_Retained";
inline constexpr std::string_view MQTT_Will_QoS = "MQTT_Will_QoS";
inline constexpr std::string_view MQTT_PublishTopicConnection = "MQTT_PublishTopicConnection";
inline constexpr std::string_view MQTT_Connection_Topic_Name = "MQTT_Connection_Topic_Name";
inline constexpr std::string_view MQTT_Connection_Message = "MQTT_Connection_Message";
inline constexpr std::string_view MQTT_Connection_Retained = "MQTT_Connection_Retained";
inline constexpr std::string_view MQTT_Username = "MQTT_Username";
inline constexpr std::string_view MQTT_Password = "MQTT_Password";
inline constexpr std::string_view MQTT_ASync_Send_Time = "MQTT_ASync_Send_Time";
inline constexpr std::string_view MQTT_Topic_DALI_Answer = "MQTT_Topic_DALI_Answer";
inline constexpr std::string_view Ethernet_IP1 = "Ethernet_IP1";
inline constexpr std::string_view Ethernet_IP2 = "Ethernet_IP2";
inline constexpr std::string_view Ethernet_IP3 = "Ethernet_IP3";
inline constexpr std::string_view Ethernet_IP4 = "Ethernet_IP4";
inline constexpr std::string_view Ethernet_SM1 = "Ethernet_SM1";
inline constexpr std::string_view Ethernet_SM2 = "Ethernet_SM2";
inline constexpr std::string_view Ethernet_SM3 = "Ethernet_SM3";
inline constexpr std::string_view Ethernet_SM4 = "Ethernet_SM4";
inline constexpr std::string_view Ethernet_GAT1 = "Ethernet_GAT1";
inline constexpr std::string_view Ethernet_GAT2 = "Ethernet_GAT2";
inline constexpr std::string_view Ethernet_GAT3 = "Ethernet_GAT3";
inline constexpr std::string_view Ethernet_GAT4 = "Ethernet_GAT4";
inline constexpr std::string_view Ethernet_EN_GAT = "Ethernet_EN_GAT";
inline constexpr std::string_view Ethernet_DNS1 = "Ethernet_DNS1";
inline constexpr std::string_view Ethernet_DNS2 = "Ethernet_DNS2";
inline constexpr std::string_view Ethernet_DNS3 = "Ethernet_DNS3";
inline constexpr std::string_view Ethernet_DNS4 = "Ethernet_DNS4";
inline constexpr std::string_view Ethernet_EN_DNS = "Ethernet_EN_DNS";
inline constexpr std::string_view WiFi_Type = "WiFi_Type";
inline constexpr std::string_view WiFi_IP_Auto = "WiFi_IP_Auto";
inline constexpr std::string_view WiFi_IP1 = "WiFi_IP1";
inline constexpr std::string_view WiFi_IP2 = "WiFi_IP2";
inline constexpr std::string_view WiFi_IP3 = "WiFi_IP3";
inline constexpr std::string_view WiFi_IP4 = "WiFi_IP4";
inline constexpr std::string_view WiFi_SM1 = "WiFi_SM1";
inline constexpr std::string_view WiFi_SM2 = "WiFi_SM2";
inline constexpr std::string_view WiFi_SM3 = "WiFi_SM3";
inline constexpr std::string_view WiFi_SM4 = "WiFi_SM4";
inline constexpr std::string_view WiFi_EN_Gateway = "WiFi_EN_Gateway";
inline constexpr std::string_view WiFi_GAT1 = "WiFi_GAT1";
inline constexpr std::string_view WiFi_GAT2 = "WiFi_GAT2";
inline constexpr std::string_view WiFi_GAT3 = "WiFi_GAT3";
inline constexpr std::string_view WiFi_GAT4 = "WiFi_GAT4";
inline constexpr std::string_view WiFi_EN_DNS = "WiFi_EN_DNS";
inline constexpr std::string_view WiFi_DNS1 = "WiFi_DNS1";
inline constexpr std::string_view WiFi_DNS2 = "WiFi_DNS2";
inline constexpr std::string_view WiFi_DNS3 = "WiFi_DNS3";
inline constexpr std::string_view WiFi_DNS4 = "WiFi_DNS4";
inline constexpr std::string_view WiFi_Port = "WiFi_Port";
inline constexpr std::string_view WiFi_EN_WPS = "WiFi_EN_WPS";
inline constexpr std::string_view WiFi_SSID = "WiFi_SSID";
inline constexpr std::string_view WiFi_PWD = "WiFi_PWD";
inline constexpr std::string_view WiFi_Secure_Type = "WiFi_Secure_Type";
inline constexpr std::string_view WiFi_EN_DHCP = "WiFi_EN_DHCP";
inline constexpr std::string_view WiFi_DHCP_First_IP1 = "WiFi_DHCP_First_IP1";
inline constexpr std::string_view WiFi_DHCP_First_IP2 = "WiFi_DHCP_First_IP2";
inline constexpr std::string_view WiFi_DHCP_First_IP3 = "WiFi_DHCP_First_IP3";
inline constexpr std::string_view WiFi_DHCP_First_IP4 = "WiFi_DHCP_First_IP4";
inline constexpr std::string_view WiFi_DHCP_SM1 = "WiFi_DHCP_SM1";
inline constexpr std::string_view WiFi_DHCP_SM2 = "WiFi_DHCP_SM2";
inline constexpr std::string_view WiFi_DHCP_SM3 = "WiFi_DHCP_SM3";
inline constexpr std::string_view WiFi_DHCP_SM4 = "WiFi_DHCP_SM4";
inline constexpr std::string_view WiFi_Lease_Time = "WiFi_Lease_Time";
inline constexpr std::string_view WiFi_Name = "WiFi_Name";
inline constexpr std::string_view WiFi_Max_Client = "WiFi_Max_Client";
inline constexpr std::string_view WiFi_Channel = "WiFi_Channel";
inline constexpr std::string_view TLS_Enable = "TLS_Enable";
inline constexpr std::string_view TLS_En_Server_Auth = "TLS_En_Server_Auth";
inline constexpr std::string_view TLS_Server_Auth_Certificate = "TLS_Server_Auth_Certificate";
inline constexpr std::string_view TLS_En_Client_Auth = "TLS_En_Client_Auth";
inline constexpr std::string_view TLS_Client_Auth_Certificate = "TLS_Client_Auth_Certificate";
inline constexpr std::string_view TLS_Client_Auth_Key = "TLS_Client_Auth_Key";
inline constexpr std::string_view TLS_Client_Auth_Key_Password = "TLS_Client_Auth_Key_Password";
inline constexpr std::string_view NTP_Server_URL = "NTP_Server_URL";
inline constexpr std::string_view NTP_Poll_Time = "NTP_Poll_Time";
inline constexpr std::string_view DALI_CONSOLE_PORT = "DALI_CONSOLE_PORT";
inline constexpr std::string_view DALI_DISABLE_SCAN = "DALI_DISABLE_SCAN";
inline constexpr std::string_view DALI_ENABLE_DALI_2 = "DALI_ENABLE_DALI_2";
} // namespace par

// How a value of ParGen.xml is written and read back.
enum class ParForm {
    text,       // verbatim
    number,     // verbatim; the checks decide what is valid
    octet,      // verbatim: one byte of a dotted address
    flag_exact, // "1" or "0"; only the text "1" reads as checked
    flag_byte,  // "1" or "0"; read as an integer kept in one byte, checked when that is not 0
    flag_int,   // "1" or "0"; read as an integer, checked when it is not 0
    index,      // zero-based list index, -1 for no selection
};

// One element of ParGen.xml, in the order the file is written.
struct ParElement {
    std::string_view name;
    ParForm form;
    std::string_view default_value; // written form of the default
    int list_size = 0;              // index form: number of list items
    int non_integer_index = 0;      // index form: item taken when the text is not an integer
};

inline constexpr std::size_t par_element_count = 86;

// The 86 elements: MQTT, Ethernet, Wi-Fi, TLS, NTP, DALI.
extern const std::array<ParElement, par_element_count> par_elements;

// Position of an element in par_elements; throws std::out_of_range for an unknown name.
std::size_t par_element_index(std::string_view name);

// The number a flag of the forms flag_byte and flag_int holds, as the compiler stores it: the
// integer, 0 when the text is not one.
std::int32_t par_flag_number(std::string_view text);
// Whether a flag's text reads as checked, by its form; false for a form that is not a flag.
bool par_flag_on(ParForm form, std::string_view text);

// The text the file's element holds for one value read as its form requires; the default when
// the text does not convert.
std::string par_read_value(const ParElement& element, std::string_view text);

namespace par_gen_file {

struct Reading {
    std::string root_name; // as found, which need not be root_name
    // The value of each of par_elements, in its written form.
    std::vector<std::string> values;
};

// The values of a file without the elements: every default.
std::vector<std::string> default_values();

// Reads the root's children: the first element of each name counts; a missing one takes its
// default, but for MQTT_ASync_Send_Time, which a file without it leaves empty.
Reading read(pugi::xml_node root);

// Loads the file: std::nullopt when it is absent, a failure when it is there but cannot be read
// or parsed.
Result<std::optional<Reading>> load(const std::filesystem::path& path);

} // namespace par_gen_file

} // namespace corvane::core
