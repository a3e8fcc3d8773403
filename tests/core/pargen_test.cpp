#include "core/common/text_table.h"
#include "core/commsettings/pargen_check.h"
#include "core/commsettings/pargen_file.h"
#include "core/commsettings/pargen_layout.h"

#include "test_project.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace corvane::core {
namespace {

using test::TempDir;

// Uses EXPECT because an ASSERT can only return from a function without a result. After a failed
// read the caller still gets a model, and the test is marked as failed.
ParGenModel loaded(const std::string& xml) {
    ParGenModel m;
    const Result<> read = m.load_text(xml, "ParGen.xml");
    EXPECT_TRUE(read) << read.reason();
    return m;
}

TEST(ParGenFile, DefaultsOfANewProject) {
    TempDir dir;
    ParGenModel m;
    m.set_value("MQTT_Server_URL", "changed");
    const Result<ParLoad> read = m.load(dir / "ParGen.xml");
    ASSERT_TRUE(read) << "no file is not a failure";
    EXPECT_EQ(*read, ParLoad::missing);
    const std::pair<const char*, const char*> expected[] = {
        {"Ethernet_IP1", "192"},
        {"Ethernet_IP4", "10"},
        {"Ethernet_SM3", "255"},
        {"Ethernet_GAT4", "1"},
        {"Ethernet_DNS2", "8"},
        {"Ethernet_EN_GAT", "0"},
        {"WiFi_IP4", "11"},
        {"WiFi_Port", "502"},
        {"WiFi_DHCP_First_IP4", "200"},
        {"WiFi_Lease_Time", "86400"},
        {"WiFi_Max_Client", "0"},
        {"WiFi_Channel", "1"},
        {"MQTT_Server_Port", "1883"},
        {"DALI_CONSOLE_PORT", "10001"},
        {"NTP_Poll_Time", ""},
        {"MQTT_ASync_Send_Time", "10"},
        {"MQTT_Server_URL", ""},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(m.value(name), value) << name;
}

TEST(ParGenFile, ReadRulesPerForm) {
    struct Case {
        const char* element;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Each flag reads as the compiler stores it: the MQTT flags as a number kept in one
        // byte, TLS as a number, the others only for "1".
        {"MQTT_Clean_Session", "01", "1"},
        {"MQTT_Clean_Session", "1", "1"},
        {"MQTT_Clean_Session", "true", "0"},
        {"MQTT_Clean_Session", "2", "1"},
        {"MQTT_Clean_Session", "256", "0"},
        {"TLS_Enable", "01", "1"},
        {"TLS_Enable", "true", "0"},
        {"TLS_Enable", "2", "1"},
        {"TLS_Enable", "256", "1"},
        {"DALI_ENABLE_DALI_2", "01", "0"},
        {"WiFi_IP_Auto", " 1", "0"},
        {"WiFi_Channel", "x", "1"},
        {"WiFi_Channel", "11", "11"},
        {"WiFi_Channel", "12", "-1"},
        {"WiFi_Secure_Type", "x", "0"},
        {"WiFi_Type", "7", "-1"},
        {"WiFi_Type", "-1", "-1"},
        {"WiFi_Type", "2", "2"},
        {"MQTT_Will_QoS", "3", "-1"},
        {"WiFi_Max_Client", "9", "9"},
        {"Ethernet_IP2", "010", "010"},
        {"WiFi_Lease_Time", "abc", "abc"},
        {"MQTT_Password", " p&<w\"d ", " p&<w\"d "},
        {"TLS_Client_Auth_Key", "-----BEGIN-----\nAB\n-----END-----",
         "-----BEGIN-----\nAB\n-----END-----"},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        doc.append_child("Par_Gen").append_child(c.element).text().set(c.text);
        std::ostringstream xml;
        doc.save(xml);
        EXPECT_EQ(loaded(xml.str()).value(c.element), c.expected) << c.element << " = " << c.text;
    }
}

// Ties the two descriptions of a list together: the size in the element table, which bounds the
// index on reading, and the items that are shown. An element of another form must give no items.
TEST(ParGenFile, EveryIndexElementHasItsListAndNoOtherDoes) {
    TextTable texts;
    texts.Build_Text_Table();
    for (const ParElement& e : par_elements) {
        const std::vector<std::string> items = par_list_items(e, texts);
        if (e.form != ParForm::index) {
            EXPECT_TRUE(items.empty()) << e.name;
            continue;
        }
        EXPECT_EQ(items.size(), static_cast<std::size_t>(e.list_size)) << e.name;
        // An item that is empty or a single blank would be a choice the user cannot read.
        for (const std::string& item : items)
            EXPECT_FALSE(item.empty() || item == " ") << e.name;
    }
    // These items are the bare digits and do not come from the text table, so a translation does
    // not touch them.
    const ParElement& qos = par_elements[par_element_index("MQTT_Will_QoS")];
    EXPECT_EQ(par_list_items(qos, texts), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_FALSE(par_list_from_texts(qos));
    const ParElement& channel = par_elements[par_element_index("WiFi_Channel")];
    EXPECT_TRUE(par_list_from_texts(channel));
    // Changed after the table was built, and the list follows, because the items are looked up at
    // each call.
    texts.set(542, "Kanal 1");
    EXPECT_EQ(par_list_items(channel, texts).front(), "Kanal 1"); // in the installer's language
}

TEST(ParGenFile, MissingElementsAndOtherRootsAndBrokenFiles) {
    // An existing file without the send time gives an empty one, unlike a missing file.
    const ParGenModel m =
        loaded("<Other><WiFi_Port>7</WiFi_Port><WiFi_Port>8</WiFi_Port><Unknown/></Other>");
    EXPECT_EQ(m.value("MQTT_ASync_Send_Time"), "");
    // The name of the root is not checked, unknown elements are passed over, and of two equal
    // elements the first counts.
    EXPECT_EQ(m.value("WiFi_Port"), "7");
    // An absent element keeps the default of a new project, here 10001; the send time above is the
    // exception.
    EXPECT_EQ(m.value("DALI_CONSOLE_PORT"), "10001");

    // A file cut off in the middle, an empty one, and bytes that are no XML.
    for (const char* broken : {"<Par_Gen><WiFi_Port>", "", "\xFF\xFE garbage"}) {
        ParGenModel b;
        const Result<> read = b.load_text(broken, "ParGen.xml");
        EXPECT_FALSE(read) << broken;
        EXPECT_FALSE(read.reason().empty());
        // A failed read leaves the model as a new one, with no half of the file in it.
        EXPECT_EQ(b, ParGenModel());
    }
}

// Fills the model with values that are easily lost on the way: a leading zero, markup characters,
// line ends, outer blanks and an index with nothing chosen. The written text is examined first,
// then read back.
TEST(ParGenFile, WrittenShapeAndRoundTrip) {
    ParGenModel m;
    m.set_value("Ethernet_IP2", "010");
    m.set_value("MQTT_Will_Message", "a < b & \"c\" é");
    m.set_value("TLS_Server_Auth_Certificate",
                "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    // Pasted with CRLF line ends; a raw CR would come back as LF.
    m.set_value("TLS_Client_Auth_Certificate",
                "-----BEGIN CERTIFICATE-----\r\nMIIB\r\n-----END CERTIFICATE-----\r\n\r");
    m.set_value("MQTT_Username", "  spaced  ");
    m.set_index("WiFi_Type", -1);
    m.set_flag("TLS_Enable", true);
    const std::string xml = m.to_xml();

    pugi::xml_document doc;
    // The parser drops comments by default; the flag keeps the one that holds the version.
    ASSERT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_comments));
    EXPECT_STREQ(doc.first_child().name(), "Par_Gen");
    // The comment stands after the root element as its sibling, not inside it.
    EXPECT_EQ(doc.first_child().next_sibling().type(), pugi::node_comment);
    EXPECT_STREQ(doc.first_child().next_sibling().value(), "SW_VERSION = 1.305");
    std::size_t i = 0;
    for (const pugi::xml_node child : doc.first_child().children()) {
        // Stops before the table is indexed past its end, should the file hold more elements than
        // the table.
        ASSERT_LT(i, par_elements.size());
        EXPECT_EQ(child.name(), par_elements[i].name);
        ++i;
    }
    // The loop also ends quietly when elements are missing at the end, so the count is checked on
    // its own. It has to be raised whenever an element is added.
    EXPECT_EQ(i, 86u);
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);
    // An XML parser turns a raw CR LF into a single LF. The CR is therefore written as a character
    // reference, "MIIB" CR LF becoming "MIIB&#13;" and LF, and comes back unchanged.
    EXPECT_EQ(xml.find('\r'), std::string::npos);
    EXPECT_NE(xml.find("MIIB&#13;\n"), std::string::npos);

    // Compares whole models, once through the text and once more below through a file on disk.
    EXPECT_EQ(loaded(xml), m);
    TempDir dir;
    ASSERT_TRUE(m.save(dir / "ParGen.xml"));
    ParGenModel again;
    const Result<ParLoad> read = again.load(dir / "ParGen.xml");
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(*read, ParLoad::read);
    EXPECT_EQ(again, m);
}

TEST(ParGenCheck, FirstFailureWinsAndBlocksApply) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> set;
        int expected;
    };
    const std::vector<std::pair<const char*, const char*>> poll = {{"NTP_Poll_Time", "60"}};
    const auto with_poll = [&](std::vector<std::pair<const char*, const char*>> v) {
        v.insert(v.begin(), poll.begin(), poll.end());
        return v;
    };
    const Case cases[] = {
        {{}, 618}, // a new project has no poll time
        {poll, 0},
        {with_poll({{"Ethernet_IP1", ""}}), 576},
        {with_poll({{"Ethernet_IP4", "256"}}), 579},
        {with_poll({{"Ethernet_IP1", "0"}, {"Ethernet_SM1", "255"}}), 0},
        {with_poll({{"Ethernet_IP3", " 1"}}), 578},
        {with_poll({{"Ethernet_IP2", "+1"}}), 0},
        // Several wrong values: the first in order is reported.
        {with_poll({{"WiFi_IP1", "300"}, {"Ethernet_SM2", "x"}}), 581},
        {with_poll({{"Ethernet_GAT1", "abc"}}), 0},
        {with_poll({{"Ethernet_GAT1", "abc"}, {"Ethernet_EN_GAT", "1"}}), 584},
        {with_poll({{"Ethernet_DNS4", "-1"}, {"Ethernet_EN_DNS", "1"}}), 591},
        {with_poll({{"WiFi_SM4", "256"}}), 599},
        {with_poll({{"WiFi_GAT2", "x"}, {"WiFi_EN_Gateway", "1"}}), 601},
        {with_poll({{"WiFi_DNS3", "x"}, {"WiFi_EN_DNS", "1"}}), 606},
        // A client that obtains its address skips the whole address block.
        {with_poll({{"WiFi_Type", "1"},
                    {"WiFi_IP_Auto", "1"},
                    {"WiFi_IP1", "x"},
                    {"WiFi_GAT1", "x"},
                    {"WiFi_EN_Gateway", "1"},
                    {"WiFi_DNS1", "x"},
                    {"WiFi_EN_DNS", "1"}}),
         0},
        {with_poll({{"WiFi_Type", "1"}, {"WiFi_IP1", "x"}}), 592},
        {with_poll({{"WiFi_Type", "2"}, {"WiFi_IP1", "x"}}), 592},
        {with_poll({{"WiFi_Type", "-1"}, {"WiFi_IP1", "x"}}), 0},
        // Access point: DHCP rows are checked even with DHCP off.
        {with_poll({{"WiFi_DHCP_First_IP1", "300"}}), 609},
        {with_poll({{"WiFi_Type", "1"}, {"WiFi_DHCP_First_IP1", "300"}}), 0},
        {with_poll({{"WiFi_Type", "1"}, {"WiFi_EN_DHCP", "1"}, {"WiFi_DHCP_SM4", "300"}}), 616},
        {with_poll({{"WiFi_Lease_Time", "0"}}), 617},
        {with_poll({{"WiFi_Lease_Time", "99999999"}}), 0},
        {with_poll({{"WiFi_Lease_Time", "100000000"}}), 617},
        {{{"NTP_Poll_Time", "0"}}, 0},
        {{{"NTP_Poll_Time", "10000000"}}, 0},
        {{{"NTP_Poll_Time", "10000001"}}, 618},
        {{{"NTP_Poll_Time", "99999999999"}}, 618},
        {with_poll({{"WiFi_Port", "0"}, {"DALI_CONSOLE_PORT", "65535"}}), 0},
        {with_poll({{"WiFi_Port", "65535"}, {"DALI_CONSOLE_PORT", "0"}}), 0},
        {with_poll({{"WiFi_Port", "10000"}}), 608},
        {with_poll({{"WiFi_Port", "65536"}}), 608},
        {with_poll({{"DALI_CONSOLE_PORT", "10000"}}), 4149},
        {with_poll({{"DALI_CONSOLE_PORT", "65536"}}), 4149},
        // The broker's texts are not checked; its port must reach the converter as typed, and
        // that check comes after all the others.
        {with_poll({{"MQTT_Server_URL", ""}, {"MQTT_Client_ID", ""}}), 0},
        {with_poll({{"MQTT_Server_Port", "abc"}}), 5020},
        {with_poll({{"MQTT_Server_Port", "abc"}, {"DALI_CONSOLE_PORT", "10000"}}), 4149},
    };
    for (const Case& c : cases) {
        ParGenModel m;
        std::string label;
        for (const auto& [name, value] : c.set) {
            m.set_value(name, value);
            label += std::string(name) + "=" + value + " ";
        }
        const Result<> checked = Controllo_Dati(m);
        EXPECT_EQ(checked ? 0 : checked.failure().text, c.expected) << label;
        if (!checked) {
            EXPECT_EQ(checked.failure(), Failure(c.expected)) << label;
        }
    }
}

// The choices are changed step by step and never reset within a group, so each expected list
// depends on all settings made before it. Rows are compared in order, as they appear in the
// window.
TEST(ParGenLayout, VisibleRowsFollowTheChoices) {
    using R = ParRow;
    // The previous rows matter only for types that keep the layout; the other calls leave them at
    // the initial ones.
    const auto wifi = [](ParLayoutChoices c,
                         const std::vector<ParRow>& previous = initial_wifi_rows()) {
        return visible_rows(c, previous).wifi;
    };
    ParLayoutChoices c;
    EXPECT_EQ(wifi(c), (std::vector<R>{R::WiFi_Type, R::WiFi_IP, R::WiFi_SM, R::WiFi_GAT,
                                       R::WiFi_DNS, R::WiFi_Port, R::WiFi_SSID, R::WiFi_Secure_Type,
                                       R::WiFi_En_DHCP, R::WiFi_Max_Client, R::WiFi_Channel}));
    // A security type brings in the password row, and DHCP brings in its first address, mask and
    // lease time.
    c.wifi_secure = 2;
    c.wifi_dhcp = true;
    EXPECT_EQ(wifi(c),
              (std::vector<R>{R::WiFi_Type, R::WiFi_IP, R::WiFi_SM, R::WiFi_GAT, R::WiFi_DNS,
                              R::WiFi_Port, R::WiFi_SSID, R::WiFi_Secure_Type, R::WiFi_Password,
                              R::WiFi_En_DHCP, R::WiFi_DHCP_First_IP, R::WiFi_DHCP_SM,
                              R::WiFi_Lease_Time, R::WiFi_Max_Client, R::WiFi_Channel}));
    // As a client the converter shows no DHCP rows, no channel and no security type, though those
    // choices are still set; the password row stays.
    c.wifi_type = 1;
    EXPECT_EQ(wifi(c),
              (std::vector<R>{R::WiFi_Type, R::WiFi_IP_Auto, R::WiFi_IP, R::WiFi_SM, R::WiFi_GAT,
                              R::WiFi_DNS, R::WiFi_Port, R::WiFi_SSID, R::WiFi_Password}));
    // With the address obtained automatically, the four address rows give way to the name.
    c.wifi_ip_auto = true;
    const std::vector<R> client_auto{R::WiFi_Type, R::WiFi_IP_Auto, R::WiFi_Name,
                                     R::WiFi_Port, R::WiFi_SSID,    R::WiFi_Password};
    EXPECT_EQ(wifi(c), client_auto);
    // Wi-Fi Direct, or no type, keeps whatever layout was there.
    c.wifi_type = 2;
    // The list passed in differs from the initial rows, so getting it back proves that it was kept
    // and not rebuilt.
    EXPECT_EQ(wifi(c, client_auto), client_auto);
    c.wifi_type = -1;
    EXPECT_EQ(wifi(c, client_auto), client_auto);

    ParLayoutChoices m;
    EXPECT_EQ(visible_rows(m, {}).mqtt,
              (std::vector<R>{R::MQTT_Server, R::MQTT_Server_Port, R::MQTT_Client_ID,
                              R::MQTT_Keep_Alive, R::MQTT_Clean_Session, R::MQTT_WillFlag,
                              R::MQTT_PublishTopicConnection, R::MQTT_Username, R::MQTT_Password,
                              R::MQTT_TopicDALIAns, R::MQTT_Broker_Test}));
    m.will = true;
    m.publish_connection = true;
    // Seven rows more than the eleven above; only their number is checked here.
    EXPECT_EQ(visible_rows(m, {}).mqtt.size(), 18u);

    ParLayoutChoices t;
    EXPECT_EQ(visible_rows(t, {}).tls, std::vector<R>{R::TLS_Enable});
    // Both authentications are on while TLS is off, and still only the main switch shows: it
    // overrules them.
    t.tls_server_auth = t.tls_client_auth = true;
    EXPECT_EQ(visible_rows(t, {}).tls, std::vector<R>{R::TLS_Enable});
    t.tls_enable = true;
    // The server switch itself stays visible so that it can be turned on again, while the client's
    // certificate, key and key password show because that authentication is still on.
    t.tls_server_auth = false;
    EXPECT_EQ(
        visible_rows(t, {}).tls,
        (std::vector<R>{R::TLS_Enable, R::TLS_En_Server_Auth, R::TLS_En_Client_Auth,
                        R::TLS_Client_Cert, R::TLS_Client_Cert_Key, R::TLS_Client_Cert_Key_Pass}));
}

} // namespace
} // namespace corvane::core
