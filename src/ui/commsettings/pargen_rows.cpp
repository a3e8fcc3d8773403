/*
 * Supplies the fixed table from which the communication settings window builds, labels and lays
 * out its rows. Each entry joins a core::ParRow to its panel, its kind of control, the object
 * names, the element names of the file and the numbers of its texts. TFParGen::build_panels reads
 * the table once through par_row_defs, and build_row stores each entry's address at the index
 * given by its row value. The window keeps working from those entries afterwards: place_rows reads
 * the kind and the panel, Set_Lang the text numbers, show_field the panel. The table holds no
 * state and nothing changes it.
 */
#include "ui/commsettings/pargen_rows.h"

namespace corvane::ui {

namespace {

using R = core::ParRow;
using K = RowKind;

// clang-format off
constexpr ParRowDef defs[] = {
    {R::DALI_Console_Port, 0, K::edit, "L_DALI_Console_Port", "E_DALI_Console_Port", "DALI_CONSOLE_PORT", 4147, 4148},
    {R::DALI_Disable_Scan, 0, K::check, "CB_DALI_Disable_Scan", nullptr, "DALI_DISABLE_SCAN", 4216, 4217},
    {R::DALI_En_DALI2, 0, K::check, "CB_DALI_En_DALI2", nullptr, "DALI_ENABLE_DALI_2", 4218, 4219},

    {R::MQTT_Server, 1, K::edit, "L_MQTT_Server", "E_MQTT_Server", "MQTT_Server_URL", 429, 430},
    {R::MQTT_Server_Port, 1, K::edit, "L_MQTT_Server_Port", "E_MQTT_Server_Port", "MQTT_Server_Port", 431, 432},
    {R::MQTT_Client_ID, 1, K::edit, "L_MQTT_Client_ID", "E_MQTT_Client_ID", "MQTT_Client_ID", 433, 434},
    {R::MQTT_Keep_Alive, 1, K::edit, "L_MQTT_Keep_Alive", "E_MQTT_Keep_Alive", "MQTT_Keep_Alive", 435, 436},
    {R::MQTT_Clean_Session, 1, K::check, "CB_MQTT_Clean_Session", nullptr, "MQTT_Clean_Session", 437, 438},
    {R::MQTT_WillFlag, 1, K::check, "CB_MQTT_WillFlag", nullptr, "MQTT_WillFlag", 439, 440},
    {R::MQTT_Will_TopicName, 1, K::edit, "L_MQTT_Will_TopicName", "E_MQTT_Will_TopicName", "MQTT_Will_Topic_Name", 441, 442},
    {R::MQTT_Will_Message, 1, K::edit, "L_MQTT_Will_Message", "E_MQTT_Will_Message", "MQTT_Will_Message", 443, 444},
    {R::MQTT_Will_Retained, 1, K::check, "CB_MQTT_Will_Retained", nullptr, "MQTT_Will_Retained", 445, 446},
    {R::MQTT_Will_QoS, 1, K::list, "L_MQTT_Will_QoS", "CB_MQTT_Will_QoS", "MQTT_Will_QoS", 447, 448},
    {R::MQTT_PublishTopicConnection, 1, K::check, "CB_MQTT_PublishTopicConnection", nullptr, "MQTT_PublishTopicConnection", 4226, 4227},
    {R::MQTT_Connection_TopicName, 1, K::edit, "L_MQTT_Connection_TopicName", "E_MQTT_Connection_TopicName", "MQTT_Connection_Topic_Name", 4228, 4229},
    {R::MQTT_Connection_Message, 1, K::edit, "L_MQTT_Connection_Message", "E_MQTT_Connection_Message", "MQTT_Connection_Message", 4230, 4231},
    {R::MQTT_Connection_Retained, 1, K::check, "CB_MQTT_Connection_Retained", nullptr, "MQTT_Connection_Retained", 4232, 4233},
    {R::MQTT_Username, 1, K::edit, "L_MQTT_Username", "E_MQTT_Username", "MQTT_Username", 449, 450},
    {R::MQTT_Password, 1, K::masked, "L_MQTT_Password", "E_MQTT_Password", "MQTT_Password", 451, 452},
    {R::MQTT_ASync_Send_Time, 1, K::edit, "L_MQTT_ASync_Send_Time", "E_MQTT_ASync_Send_Time", "MQTT_ASync_Send_Time", 453, 454},
    {R::MQTT_TopicDALIAns, 1, K::edit, "L_MQTT_TopicDALIAns", "E_MQTT_TopicDALIAns", "MQTT_Topic_DALI_Answer", 4234, 4235},
    {R::MQTT_Broker_Test, 1, K::action, "Btn_MQTT_Test", "CB_MQTT_Test_Publish", nullptr, 621, 622, nullptr, nullptr, 0, 623, 624},

    {R::Ethernet_IP, 2, K::bytes, "L_Ethernet_IP", "E_Ethernet_IP", "Ethernet_IP", 456, 0, nullptr, nullptr, 457},
    {R::Ethernet_SM, 2, K::bytes, "L_Ethernet_SM", "E_Ethernet_SM", "Ethernet_SM", 461, 0, nullptr, nullptr, 462},
    {R::Ethernet_GAT, 2, K::check_bytes, "CB_Ethernet_En_GAT", nullptr, "Ethernet_EN_GAT", 466, 467, "E_Ethernet_GAT", "Ethernet_GAT", 468},
    {R::Ethernet_DNS, 2, K::check_bytes, "CB_Ethernet_DNS", nullptr, "Ethernet_EN_DNS", 472, 473, "E_Ethernet_DNS", "Ethernet_DNS", 474},

    {R::WiFi_Type, 3, K::list, "L_WiFi_Type", "CB_WiFi_Type", "WiFi_Type", 479, 480},
    {R::WiFi_IP_Auto, 3, K::check, "CB_WiFi_IP_Auto", nullptr, "WiFi_IP_Auto", 484, 485},
    {R::WiFi_IP, 3, K::bytes, "L_WiFi_IP", "E_WiFi_IP", "WiFi_IP", 486, 0, nullptr, nullptr, 487},
    {R::WiFi_SM, 3, K::bytes, "L_WiFi_SM", "E_WiFi_SM", "WiFi_SM", 491, 0, nullptr, nullptr, 492},
    {R::WiFi_GAT, 3, K::check_bytes, "CB_WiFi_En_Gat", nullptr, "WiFi_EN_Gateway", 496, 497, "E_WiFi_GAT", "WiFi_GAT", 498},
    {R::WiFi_DNS, 3, K::check_bytes, "CB_WiFi_En_DNS", nullptr, "WiFi_EN_DNS", 502, 503, "E_WiFi_DNS", "WiFi_DNS", 504},
    {R::WiFi_Port, 3, K::edit, "L_WiFi_Port", "E_WiFi_Port", "WiFi_Port", 508, 509},
    {R::WiFi_WPS, 3, K::check, "CB_WiFi_En_WPS", nullptr, "WiFi_EN_WPS", 510, 511},
    {R::WiFi_SSID, 3, K::edit, "L_WiFi_SSID", "E_WiFi_SSID", "WiFi_SSID", 512, 513},
    {R::WiFi_Password, 3, K::masked, "L_WiFi_Password", "E_WiFi_Password", "WiFi_PWD", 514, 515},
    {R::WiFi_Secure_Type, 3, K::list, "L_WiFi_Secure_Type", "CB_WiFi_Secure_Type", "WiFi_Secure_Type", 516, 517},
    {R::WiFi_En_DHCP, 3, K::check, "CB_WiFi_En_DHCP", nullptr, "WiFi_EN_DHCP", 522, 523},
    {R::WiFi_DHCP_First_IP, 3, K::bytes, "L_WiFi_DHCP_First_IP", "E_WiFi_DHCP_First_IP", "WiFi_DHCP_First_IP", 524, 0, nullptr, nullptr, 525},
    {R::WiFi_DHCP_SM, 3, K::bytes, "L_WiFi_DHCP_SM", "E_WiFi_DHCP_SM", "WiFi_DHCP_SM", 529, 0, nullptr, nullptr, 530},
    {R::WiFi_Lease_Time, 3, K::edit, "L_WiFi_Lease_Time", "E_WiFi_Lease_Time", "WiFi_Lease_Time", 534, 535},
    {R::WiFi_Name, 3, K::edit, "L_WiFi_Name", "E_WiFi_Name", "WiFi_Name", 536, 537},
    {R::WiFi_Max_Client, 3, K::list, "L_WiFi_Max_Client", "CB_WiFi_Max_Client", "WiFi_Max_Client", 538, 539},
    {R::WiFi_Channel, 3, K::list, "L_WiFi_Channel", "CB_WiFi_Channel", "WiFi_Channel", 540, 541},

    {R::TLS_Enable, 4, K::check, "CB_TLS_Enable", nullptr, "TLS_Enable", 555, 556},
    {R::TLS_En_Server_Auth, 4, K::check, "CB_TLS_En_Server_Auth", nullptr, "TLS_En_Server_Auth", 557, 558},
    {R::TLS_Server_Cert, 4, K::memo, "L_TLS_Server_Cert", "E_TLS_Server_Cert", "TLS_Server_Auth_Certificate", 559, 560},
    {R::TLS_En_Client_Auth, 4, K::check, "CB_TLS_En_Client_Auth", nullptr, "TLS_En_Client_Auth", 561, 562},
    {R::TLS_Client_Cert, 4, K::memo, "L_TLS_Client_Cert", "E_TLS_Client_Cert", "TLS_Client_Auth_Certificate", 563, 564},
    {R::TLS_Client_Cert_Key, 4, K::masked, "L_TLS_Client_Cert_Key", "E_TLS_Client_Cert_Key", "TLS_Client_Auth_Key", 565, 566},
    {R::TLS_Client_Cert_Key_Pass, 4, K::masked, "L_TLS_Client_Cert_Key_Pass", "E_TLS_Client_Cert_Key_Pass", "TLS_Client_Auth_Key_Password", 567, 568},

    {R::NTP_Server_URL, 5, K::edit, "L_NTP_Server_URL", "E_NTP_Server_URL", "NTP_Server_URL", 570, 571},
    {R::NTP_Poll_Time, 5, K::edit, "L_NTP_Poll_Time", "E_NTP_Poll_Time", "NTP_Poll_Time", 572, 573},
};
// clang-format on

} // namespace

// The values are positional, so byte rows fill the places they don't use with nullptr or 0.
// Ethernet_IP has caption 456, no hint of its own, and byte hint 457, which Set_Lang counts up to
// 460 for byte 4; the next caption is 461. A check_bytes row names two things: its box under
// Ethernet_EN_GAT, and four bytes under the prefix Ethernet_GAT, which become Ethernet_GAT1 to
// Ethernet_GAT4. The action row has a null element because build_row registers neither of its
// controls as a value; 621 and 622 belong to its button, 623 and 624 to its check box.
std::span<const ParRowDef> par_row_defs() {
    // The array has static storage, so the span and the entry addresses that TFParGen keeps in its
    // rows stay valid while the program runs. The span takes its length from the array, and
    // build_panels sizes its row list by it. A new entry therefore needs no count changed, but its
    // row value must be lower than the number of entries and must not be used twice, since it is
    // the index into that list. Its element names must match those in core::par_elements, because
    // values and show_values look controls up by them and a missing one throws.
    return defs;
}

} // namespace corvane::ui
