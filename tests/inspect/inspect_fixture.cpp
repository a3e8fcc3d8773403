/*
 * Supplies the project that the inspect tests decode, and small helpers to read and damage the
 * result. The XML texts are written into a temporary folder under the names the compiler expects,
 * compiled there and returned as bank images. Tests then look up members of a decoded tree, or
 * patch an image and, for bank 1, renew its checksum afterwards. The tests compare literal values
 * from these texts, so texts and expectations must change together.
 */
#include "inspect_fixture.h"

#include "core/image/gen_param.h"

#include <stdexcept>

namespace corvane::test {

namespace fs = std::filesystem;

// The client key deliberately spans two lines, and its second line starts at the left margin
// because indentation would become part of the key. The inspect test expects exactly the key line,
// a line break and "abc".
const char* const full_pargen = R"(<?xml version="1.0" encoding="utf-8"?>
<ParGen>
  <Ethernet_IP1>10</Ethernet_IP1><Ethernet_IP2>1</Ethernet_IP2>
  <Ethernet_IP3>2</Ethernet_IP3><Ethernet_IP4>3</Ethernet_IP4>
  <Ethernet_EN_GAT>1</Ethernet_EN_GAT>
  <Ethernet_GAT1>10</Ethernet_GAT1><Ethernet_GAT2>1</Ethernet_GAT2>
  <Ethernet_GAT3>2</Ethernet_GAT3><Ethernet_GAT4>254</Ethernet_GAT4>
  <Ethernet_EN_DNS>1</Ethernet_EN_DNS>
  <Ethernet_DNS1>9</Ethernet_DNS1><Ethernet_DNS2>9</Ethernet_DNS2>
  <Ethernet_DNS3>9</Ethernet_DNS3><Ethernet_DNS4>9</Ethernet_DNS4>
  <DALI_CONSOLE_PORT>12000</DALI_CONSOLE_PORT>
  <DALI_DISABLE_SCAN>1</DALI_DISABLE_SCAN><DALI_ENABLE_DALI_2>1</DALI_ENABLE_DALI_2>
  <MQTT_Server_URL>broker.local</MQTT_Server_URL><MQTT_Server_Port>8883</MQTT_Server_Port>
  <MQTT_Client_ID>cx-1</MQTT_Client_ID>
  <MQTT_Will_Topic_Name>cx/will</MQTT_Will_Topic_Name><MQTT_Will_Message>gone</MQTT_Will_Message>
  <MQTT_Username>user</MQTT_Username><MQTT_Password>s3cret</MQTT_Password>
  <MQTT_Keep_Alive>60</MQTT_Keep_Alive>
  <TLS_Enable>1</TLS_Enable><TLS_En_Client_Auth>1</TLS_En_Client_Auth>
  <TLS_Client_Auth_Certificate>CERT</TLS_Client_Auth_Certificate>
  <TLS_Client_Auth_Key>-----KEY-----
abc</TLS_Client_Auth_Key>
  <TLS_Client_Auth_Key_Password>keypass</TLS_Client_Auth_Key_Password>
  <NTP_Server_URL>pool.ntp.org</NTP_Server_URL><NTP_Poll_Time>600</NTP_Poll_Time>
  <MQTT_PublishTopicConnection>1</MQTT_PublishTopicConnection>
  <MQTT_Connection_Topic_Name>cx/online</MQTT_Connection_Topic_Name>
  <MQTT_Connection_Message>up</MQTT_Connection_Message>
  <MQTT_Topic_DALI_Answer>dali/answer</MQTT_Topic_DALI_Answer>
</ParGen>
)";

// The order of the rows matters, since tests pick topics by index: the first published row is the
// one with TAB003, the second the one with SINT. The &quot; entities turn into plain quotes when
// the XML is read, giving the template {"v":$VALUE$}.
const char* const full_topics = R"(<MQTT_Set_Topic>
  <MQTT_Publish>
    <row Topic="lamp/1" Retained="Y" QoS="1" Mnemonic="Lamp one" OnChange="Y" OnTimer="Y"
         Time="30" DataType="FLOAT" Dimension="4" Channel="TAB003"/>
    <row Topic="bus" Retained="N" QoS="0" Mnemonic="" OnCMD="Y" Channel="ALL" DataType="SINT"
         Template=""/>
    <row Topic="ch7" Retained="N" QoS="2" Mnemonic="seven" Channel="7" DataType="BASE64"/>
  </MQTT_Publish>
  <MQTT_Subscribe>
    <row Topic="cmd/#" QoS="2" DataType="INT" Dimension="2" Position="7"
         Template="{&quot;v&quot;:$VALUE$}"/>
    <row Topic="raw" QoS="0"/>
  </MQTT_Subscribe>
</MQTT_Set_Topic>
)";

const char* const full_dali = R"(<DALI_Access>
  <DALI_ID_DEVICE_5>1</DALI_ID_DEVICE_5>
  <DALI_ID_DEVICE_5_RECALL_LEVEL>Recall Old Value Level for Switch</DALI_ID_DEVICE_5_RECALL_LEVEL>
  <DALI_ID_DEVICE_63_MIN_MAN_VALUE>1</DALI_ID_DEVICE_63_MIN_MAN_VALUE>
</DALI_Access>
)";

// The middle rule has Enable="N" and is not counted: three rows give the rule_count of 2 that the
// tests expect.
const char* const full_dali2 = R"(<DALI2_Access>
  <DALI2_SetAccess_Rules>
    <row Enable="Y" DeviceSensor="Sensor" Type="Push Button" Instance="1" ChannelNumber="5"
         Event="Short Press" NumBytes="2" TimeSend="100" TimeOut="200" Position="3"
         Command="9" Function="1 - first"/>
    <row Enable="N" DeviceSensor="Device" Function="2 - skipped"/>
    <row Enable="Y" DeviceSensor="Device" Type="Led Lamp" Instance="2" ChannelNumber="63"
         Position="0" Function="2 - second"/>
  </DALI2_SetAccess_Rules>
  <DALI2_Functions_Rules>
    <row Function="Set Out" Condition="When Equal to Value" Value="0.1" Channel="DALI Group 3"
         Val="7" Next_Function="2"/>
    <row Function="Toggle" Value="Long Press Stop" Channel="DALI Broadcast"/>
  </DALI2_Functions_Rules>
</DALI2_Access>
)";

// An empty text only skips the writing. It does not remove a file that an earlier call left in the
// same folder, so a test that needs a file to be absent should use a fresh folder.
core::BankImages compile_files(const TempDir& folder, std::string_view pargen,
                               std::string_view topics, std::string_view dali,
                               std::string_view dali2) {
    const core::ProjectFiles files = core::ProjectFiles::in(folder.path());
    // Only the file name is passed on, because folder.write takes a path relative to the temporary
    // folder.
    if (!pargen.empty()) folder.write(files.ParGen.filename().string(), pargen);
    if (!topics.empty()) folder.write(files.MQTT_Set_Topic.filename().string(), topics);
    if (!dali.empty()) folder.write(files.DALI_Access.filename().string(), dali);
    if (!dali2.empty()) folder.write(files.DALI2_Access.filename().string(), dali2);
    core::CompileResult compiled = core::compile_project(files);
    if (!compiled)
        throw std::runtime_error("the test project does not compile: " + compiled.reason());
    return std::move((*compiled));
}

core::BankImages compile_full_project(const TempDir& folder) {
    return compile_files(folder, full_pargen, full_topics, full_dali, full_dali2);
}

std::int64_t integer_at(const core::InspectNode& node, const char* key) {
    return node.at(key).as_integer();
}

std::string text_at(const core::InspectNode& node, const char* key) {
    return node.at(key).as_text();
}

// The offset is not checked: offset + 4 must not go past the end of the bytes. For put_u16 the
// same holds with offset + 2.
void put_u32(core::Bytes& bytes, std::size_t offset, std::uint32_t value) {
    core::store_u32(bytes.data() + offset, value);
}

void put_u16(core::Bytes& bytes, std::size_t offset, std::uint32_t value) {
    core::store_u16(bytes.data() + offset, value);
}

// Call this after the last patch, since any later change makes the checksum stale again. The sum
// is computed from a bare pointer without a length, so the buffer must hold a complete bank 1.
void reseal_bank1(core::Bytes& bank1) {
    put_u32(bank1, core::gen_param_layout::Checksum, core::TGen_Param::checksum_of(bank1.data()));
}

} // namespace corvane::test
