/*
 * Works out which rows each settings panel shows, and in what order, from a few choices in the
 * model. layout_choices() copies those choices out, and visible_rows() builds every panel from
 * them without touching the model. The Wi-Fi panel alone depends on its past, so the caller hands
 * back the rows it showed before.
 */
#include "core/commsettings/pargen_layout.h"

namespace corvane::core {

// The choices are a copy, so they must be taken again after the model changes.
ParLayoutChoices layout_choices(const ParGenModel& m) {
    ParLayoutChoices c;
    c.will = m.flag("MQTT_WillFlag");
    c.publish_connection = m.flag("MQTT_PublishTopicConnection");
    c.wifi_type = m.index("WiFi_Type");
    c.wifi_ip_auto = m.flag("WiFi_IP_Auto");
    c.wifi_secure = m.index("WiFi_Secure_Type");
    c.wifi_dhcp = m.flag("WiFi_EN_DHCP");
    c.tls_enable = m.flag("TLS_Enable");
    c.tls_server_auth = m.flag("TLS_En_Server_Auth");
    c.tls_client_auth = m.flag("TLS_En_Client_Auth");
    return c;
}

namespace {

std::vector<ParRow> access_point_rows(const ParLayoutChoices& c) {
    using R = ParRow;
    std::vector<R> rows{R::WiFi_Type, R::WiFi_IP,   R::WiFi_SM,   R::WiFi_GAT,
                        R::WiFi_DNS,  R::WiFi_Port, R::WiFi_SSID, R::WiFi_Secure_Type};
    // Only 0 hides the password; -1, with nothing selected, shows it.
    if (c.wifi_secure != 0) rows.push_back(R::WiFi_Password);
    rows.push_back(R::WiFi_En_DHCP);
    if (c.wifi_dhcp)
        rows.insert(rows.end(), {R::WiFi_DHCP_First_IP, R::WiFi_DHCP_SM, R::WiFi_Lease_Time});
    rows.insert(rows.end(), {R::WiFi_Max_Client, R::WiFi_Channel});
    return rows;
}

std::vector<ParRow> client_rows(const ParLayoutChoices& c) {
    using R = ParRow;
    std::vector<R> rows{R::WiFi_Type, R::WiFi_IP_Auto};
    // An automatic address replaces the four address rows with the name row.
    if (c.wifi_ip_auto)
        rows.push_back(R::WiFi_Name);
    else
        rows.insert(rows.end(), {R::WiFi_IP, R::WiFi_SM, R::WiFi_GAT, R::WiFi_DNS});
    rows.insert(rows.end(), {R::WiFi_Port, R::WiFi_SSID, R::WiFi_Password});
    return rows;
}

} // namespace

// Default choices mean type 0, unsecured and without DHCP, so neither the password nor the DHCP
// address rows are among these.
std::vector<ParRow> initial_wifi_rows() {
    return access_point_rows(ParLayoutChoices{});
}

// Every panel is rebuilt in full, so the order of the insertions is the order on screen. The
// caller should keep the resulting wifi rows to pass as previous_wifi next time.
ParVisibleRows visible_rows(const ParLayoutChoices& c, const std::vector<ParRow>& previous_wifi) {
    using R = ParRow;
    ParVisibleRows v;
    v.dali = {R::DALI_Console_Port, R::DALI_Disable_Scan, R::DALI_En_DALI2};

    v.mqtt = {R::MQTT_Server,     R::MQTT_Server_Port,   R::MQTT_Client_ID,
              R::MQTT_Keep_Alive, R::MQTT_Clean_Session, R::MQTT_WillFlag};
    if (c.will)
        v.mqtt.insert(v.mqtt.end(), {R::MQTT_Will_TopicName, R::MQTT_Will_Message,
                                     R::MQTT_Will_Retained, R::MQTT_Will_QoS});
    v.mqtt.push_back(R::MQTT_PublishTopicConnection);
    if (c.publish_connection)
        v.mqtt.insert(v.mqtt.end(), {R::MQTT_Connection_TopicName, R::MQTT_Connection_Message,
                                     R::MQTT_Connection_Retained});
    v.mqtt.insert(v.mqtt.end(),
                  {R::MQTT_Username, R::MQTT_Password, R::MQTT_TopicDALIAns, R::MQTT_Broker_Test});

    v.ethernet = {R::Ethernet_IP, R::Ethernet_SM, R::Ethernet_GAT, R::Ethernet_DNS};

    if (c.wifi_type == 0)
        v.wifi = access_point_rows(c);
    else if (c.wifi_type == 1)
        v.wifi = client_rows(c);
    else
        v.wifi = previous_wifi;

    v.tls = {R::TLS_Enable};
    // The inner choices count only while TLS is on: with it off, a ticked client authentication
    // shows nothing, though its value in the model stays.
    if (c.tls_enable) {
        v.tls.push_back(R::TLS_En_Server_Auth);
        if (c.tls_server_auth) v.tls.push_back(R::TLS_Server_Cert);
        v.tls.push_back(R::TLS_En_Client_Auth);
        if (c.tls_client_auth)
            v.tls.insert(v.tls.end(),
                         {R::TLS_Client_Cert, R::TLS_Client_Cert_Key, R::TLS_Client_Cert_Key_Pass});
    }

    v.ntp = {R::NTP_Server_URL, R::NTP_Poll_Time};
    return v;
}

} // namespace corvane::core
