/*
 * Builds the XML text of a project's four files in memory and writes them into one folder as input
 * for the benchmarks. Each builder returns a whole document as a string, and write_maximal_project
 * saves the four one after another. Nothing is random and no state is shared, so every run yields
 * the same bytes and timings stay comparable. Markup is joined by hand without an XML library, so
 * values must already be escaped where XML needs it.
 */
#include "maximal_project.h"

#include <fstream>
#include <string>

namespace corvane::bench {

namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps each "\n" a single byte on every platform. The temporary stream is closed
    // at the end of this statement, so the file is closed before the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// The value goes in verbatim: a caller passing & or < must escape it first.
std::string element(const std::string& name, const std::string& value) {
    return "  <" + name + ">" + value + "</" + name + ">\n";
}

// A PEM-like block of about the given size, in 64-character lines.
std::string pem(const std::string& label, std::size_t size) {
    std::string text = "-----BEGIN " + label + "-----\n";
    // The size is tested before each 65-byte line is added, so the text may overshoot by part of a
    // line, and the END line comes on top. For CERTIFICATE and 4096, the 28-byte header plus 63
    // lines gives 4123 bytes, and the footer makes 4148.
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += std::string(64, static_cast<char>('A' + i % 26)) + "\n";
    }
    return text + "-----END " + label + "-----";
}

std::string pargen() {
    std::string xml = "<Par_Gen>\n";
    xml += element("MQTT_Server_URL", "mqtts://broker.example.test");
    xml += element("MQTT_Server_Port", "8883");
    xml += element("MQTT_Client_ID", "converter-0042");
    xml += element("MQTT_Keep_Alive", "60");
    xml += element("MQTT_Clean_Session", "1");
    xml += element("MQTT_WillFlag", "1");
    xml += element("MQTT_Will_Topic_Name", "site/converter/status");
    xml += element("MQTT_Will_Message", "offline");
    xml += element("MQTT_Will_Retained", "1");
    xml += element("MQTT_Will_QoS", "1");
    xml += element("MQTT_PublishTopicConnection", "1");
    xml += element("MQTT_Connection_Topic_Name", "site/converter/status");
    xml += element("MQTT_Connection_Message", "online");
    xml += element("MQTT_Connection_Retained", "1");
    xml += element("MQTT_Username", "installer");
    xml += element("MQTT_Password", "secret-password");
    xml += element("MQTT_ASync_Send_Time", "10");
    xml += element("MQTT_Topic_DALI_Answer", "site/converter/dali/answer");
    // Addresses and masks are split into four numbered elements, here Ethernet_IP1 to
    // Ethernet_IP4.
    for (int i = 1; i <= 4; ++i)
        xml += element("Ethernet_IP" + std::to_string(i), "10");
    for (int i = 1; i <= 4; ++i)
        xml += element("Ethernet_SM" + std::to_string(i), "255");
    for (int i = 1; i <= 4; ++i)
        xml += element("Ethernet_GAT" + std::to_string(i), "1");
    xml += element("Ethernet_EN_GAT", "1");
    for (int i = 1; i <= 4; ++i)
        xml += element("Ethernet_DNS" + std::to_string(i), "8");
    xml += element("Ethernet_EN_DNS", "1");
    for (const char* name :
         {"WiFi_Type", "WiFi_IP_Auto", "WiFi_EN_Gateway", "WiFi_EN_DNS", "WiFi_EN_WPS",
          "WiFi_Secure_Type", "WiFi_EN_DHCP", "WiFi_Max_Client", "WiFi_Channel"}) {
        xml += element(name, "1");
    }
    // Six prefixes with four numbers each give 24 elements, WiFi_IP1 to WiFi_DHCP_SM4.
    for (const char* prefix :
         {"WiFi_IP", "WiFi_SM", "WiFi_GAT", "WiFi_DNS", "WiFi_DHCP_First_IP", "WiFi_DHCP_SM"}) {
        for (int i = 1; i <= 4; ++i)
            xml += element(prefix + std::to_string(i), "192");
    }
    xml += element("WiFi_Port", "502");
    xml += element("WiFi_SSID", "site-network");
    xml += element("WiFi_PWD", "wifi-password");
    xml += element("WiFi_Lease_Time", "86400");
    xml += element("WiFi_Name", "converter");
    xml += element("TLS_Enable", "1");
    xml += element("TLS_En_Server_Auth", "1");
    // The line breaks inside the block survive as element text; in an attribute a parser would
    // turn them into spaces.
    xml += element("TLS_Server_Auth_Certificate", pem("CERTIFICATE", 4096));
    xml += element("TLS_En_Client_Auth", "1");
    xml += element("TLS_Client_Auth_Certificate", pem("CERTIFICATE", 4096));
    xml += element("TLS_Client_Auth_Key", pem("PRIVATE KEY", 3072));
    xml += element("TLS_Client_Auth_Key_Password", "key-password");
    xml += element("NTP_Server_URL", "pool.ntp.example.test");
    xml += element("NTP_Poll_Time", "3600");
    xml += element("DALI_CONSOLE_PORT", "10001");
    xml += element("DALI_DISABLE_SCAN", "0");
    xml += element("DALI_ENABLE_DALI_2", "1");
    return xml + "</Par_Gen>\n<!--SW_VERSION = 1.305-->\n";
}

std::string topics() {
    // A long template over several lines, as the template editor joins them; its payload is
    // valid JSON.
    std::string templ = "{";
    for (const char* key : {"CHANNEL", "STATUS", "ADV", "TYPE", "VERSION", "MIN", "MAX", "GRP1",
                            "GRP2", "DESC", "TIME", "INSTANCE", "VALUE", "SENSOR"}) {
        // The template ends up inside a double-quoted attribute, so quotes are written as &quot;
        // and line breaks as character references, which attribute normalization leaves intact. At
        // the first key the text is just "{", size 1, so no comma is put before it; each later key
        // gets one.
        templ += std::string(templ.size() > 1 ? "," : "") + "&#13;&#10;  &quot;" + key +
                 "&quot;: &quot;$" + key + "$&quot;";
    }
    templ += "&#13;&#10;}";
    std::string xml = "<MQTT_Set_Topic>\n  <MQTT_Publish>\n";
    // Topics run from 1 to 100 and stay distinct, while Channel wraps within 0 to 63: row 65 has i
    // = 64 and uses channel 0 again.
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i + 1);
        xml += "    <row Topic=\"site/building/floor/dali/channel/";
        xml += n;
        xml += "/state\" Retained=\"Y\" QoS=\"1\" DataType=\"\" Dimension=\"\" Position=\"\" "
               "IPAddress=\"\" FormatHex=\"N\" InputTemplate=\"\" Template=\"";
        xml += templ;
        xml += "\" OnChange=\"Y\" OnCMD=\"Y\" OnTimer=\"Y\" Time=\"60000\" Channel=\"";
        xml += std::to_string(i % 64);
        xml += "\" Mnemonic=\"Lamp ";
        xml += n;
        xml += " in the east wing\"/>\n";
    }
    xml += "  </MQTT_Publish>\n  <MQTT_Subscribe>\n";
    for (int i = 0; i < 8; ++i) {
        xml += "    <row Topic=\"site/converter/command/" + std::to_string(i) +
               "\" Retained=\"N\" QoS=\"1\" DataType=\"STRING\" Dimension=\"\" Position=\"" +
               std::to_string(i) +
               "\" IPAddress=\"\" Port=\"\" EthType=\"\" InputTemplate=\"\" "
               "FormatHex=\"N\" Template=\"" +
               templ + "\" Mnemonic=\"Commands\"/>\n";
    }
    return xml + "  </MQTT_Subscribe>\n</MQTT_Set_Topic>\n<!--SW_VERSION = 1.305-->\n";
}

std::string devices() {
    std::string xml = "<DALI_Access>\n";
    for (int n = 0; n < 64; ++n) {
        const std::string id = "DALI_ID_DEVICE_" + std::to_string(n);
        xml += element(id, "1");
        // Odd devices get 1 and even ones 0, so both values occur in the file.
        xml += element(id + "_MIN_MAN_VALUE", n % 2 ? "1" : "0");
        xml += element(id + "_RECALL_LEVEL", "Recall Old Value Level for Switch");
    }
    return xml + "</DALI_Access>\n<!--SW_VERSION = 1.305-->\n";
}

std::string dali2() {
    std::string xml = "<DALI2_Access>\n  <DALI2_Functions_Rules>\n";
    // Function n hands on to function n + 1; the last one ends the chain.
    for (int i = 0; i < 250; ++i) {
        // Functions count from 1, so row i is function i + 1 and names i + 2 as its successor. Row
        // 0 gives 2, row 248 gives 250, and row 249 gives 251 % 251 = 0, the end of the chain. The
        // modulus must stay one above the number of functions.
        xml +=
            "    <row Function=\"Dim Up\" Condition=\"When Equal to Value\" Value=\"Short Press\" "
            "Channel=\"DALI Group " +
            std::to_string(i % 16 + 1) +
            "\" Val=\"200\" "
            "Next_Function=\"" +
            std::to_string((i + 2) % 251) + "\" Mnemonic=\"Function " + std::to_string(i + 1) +
            "\"/>\n";
    }
    xml += "  </DALI2_Functions_Rules>\n  <DALI2_SetAccess_Rules>\n";
    for (int i = 0; i < 256; ++i) {
        // Each field wraps at its own limit. Function stays within the 250 rows written above:
        // rule 250 names function 250, rule 251 starts again at 1 and rule 256 names 6. Position
        // grows by 5 per rule, from 0 to 1275.
        xml +=
            "    <row Enable=\"Y\" DeviceSensor=\"Sensor\" Type=\"Push Button\" ChannelNumber=\"" +
            std::to_string(i % 64) + "\" Instance=\"" + std::to_string(i % 32) +
            "\" Command=\"5\" TimeSend=\"1000\" TimeOut=\"5000\" Function=\"" +
            std::to_string(i % 250 + 1) + " - Function\" Position=\"" + std::to_string(i * 5) +
            "\" NumBytes=\"2\" Mnemonic=\"Rule " + std::to_string(i + 1) + "\"/>\n";
    }
    return xml + "  </DALI2_SetAccess_Rules>\n</DALI2_Access>\n<!--SW_VERSION = 1.305-->\n";
}

} // namespace

void write_maximal_project(const std::filesystem::path& dir) {
    // Missing parent folders are created too, and an existing folder is accepted; files of the
    // same names in it are overwritten.
    std::filesystem::create_directories(dir);
    write(dir / "ParGen.xml", pargen());
    write(dir / "MQTT_Set_Topic.xml", topics());
    write(dir / "DALI_Access.xml", devices());
    write(dir / "DALI2_Access.xml", dali2());
}

} // namespace corvane::bench
