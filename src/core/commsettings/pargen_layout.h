#pragma once

#include "core/commsettings/pargen_file.h"

#include <vector>

namespace corvane::core {

// The rows of the communication settings window, panel by panel, top to bottom.
enum class ParRow {
    DALI_Console_Port,
    DALI_Disable_Scan,
    DALI_En_DALI2,

    MQTT_Server,
    MQTT_Server_Port,
    MQTT_Client_ID,
    MQTT_Keep_Alive,
    MQTT_Clean_Session,
    MQTT_WillFlag,
    MQTT_Will_TopicName,
    MQTT_Will_Message,
    MQTT_Will_Retained,
    MQTT_Will_QoS,
    MQTT_PublishTopicConnection,
    MQTT_Connection_TopicName,
    MQTT_Connection_Message,
    MQTT_Connection_Retained,
    MQTT_Username,
    MQTT_Password,
    MQTT_ASync_Send_Time,
    MQTT_TopicDALIAns,
    MQTT_Broker_Test, // the connection test button, no element of the file

    Ethernet_IP,
    Ethernet_SM,
    Ethernet_GAT,
    Ethernet_DNS,

    WiFi_Type,
    WiFi_IP_Auto,
    WiFi_IP,
    WiFi_SM,
    WiFi_GAT,
    WiFi_DNS,
    WiFi_Port,
    WiFi_WPS,
    WiFi_SSID,
    WiFi_Password,
    WiFi_Secure_Type,
    WiFi_En_DHCP,
    WiFi_DHCP_First_IP,
    WiFi_DHCP_SM,
    WiFi_Lease_Time,
    WiFi_Name,
    WiFi_Max_Client,
    WiFi_Channel,

    TLS_Enable,
    TLS_En_Server_Auth,
    TLS_Server_Cert,
    TLS_En_Client_Auth,
    TLS_Client_Cert,
    TLS_Client_Cert_Key,
    TLS_Client_Cert_Key_Pass,

    NTP_Server_URL,
    NTP_Poll_Time,
};

// The choices that decide which rows show.
struct ParLayoutChoices {
    bool will = false;
    bool publish_connection = false;
    int wifi_type = 0; // 0 access point, 1 client, 2 Wi-Fi Direct, -1 none selected
    bool wifi_ip_auto = false;
    int wifi_secure = 0; // 0 unsecured
    bool wifi_dhcp = false;
    bool tls_enable = false;
    bool tls_server_auth = false;
    bool tls_client_auth = false;
};

ParLayoutChoices layout_choices(const ParGenModel& model);

// The visible rows of each panel, in their order.
struct ParVisibleRows {
    std::vector<ParRow> dali, mqtt, ethernet, wifi, tls, ntp;
    bool operator==(const ParVisibleRows&) const = default;
};

// The rows of the Wi-Fi panel before any type has been laid out: the access point's.
std::vector<ParRow> initial_wifi_rows();

// Which rows show for these choices. For Wi-Fi Direct, or no type selected, the Wi-Fi panel
// keeps the rows it had: previous_wifi.
ParVisibleRows visible_rows(const ParLayoutChoices& choices,
                            const std::vector<ParRow>& previous_wifi);

} // namespace corvane::core
