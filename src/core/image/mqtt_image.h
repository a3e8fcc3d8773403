#pragma once

#include "core/image/byte_buffer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace corvane::core {

class NumberReader;
class SettingElements;

// The texts of one compile's MQTT image: each is copied once into large blocks that never
// move, so the records below hold views of them, and nothing is allocated per text.
class TextStore {
public:
    // A copy of text, kept as long as the store.
    std::string_view keep(std::string_view text);
    // text without its carriage returns and line feeds, kept likewise.
    std::string_view keep_without_line_breaks(std::string_view text);

private:
    char* room(std::size_t size);

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

// A text the firmware addresses with a length: device address, byte length, address again.
struct TMQTTString {
    std::string_view CString;
    std::uint32_t Address = 0; // offset in the image; 0 for an empty text
    std::uint32_t Len = 0;
};

struct TMQTTPacket_WillOption {
    std::array<std::uint8_t, 4> Struct_ID{'M', 'Q', 'T', 'W'};
    std::uint32_t Struct_Version = 0;
    TMQTTString TopicName;
    TMQTTString WillMessage;
    std::uint8_t Retained = 0;
    std::uint8_t QoS = 0;
};

struct TMQTTPacket_ConnectData {
    std::array<std::uint8_t, 4> Struct_ID{'M', 'Q', 'T', 'C'};
    std::uint32_t Struct_Version = 0;
    std::uint8_t MQTTVersion = 4; // MQTT 3.1.1
    TMQTTString ClientID;
    std::uint16_t KeepAliveInterval = 0;
    std::uint8_t CleanSession = 0;
    std::uint8_t WillFlag = 0;
    TMQTTPacket_WillOption Will;
    TMQTTString Username;
    TMQTTString Password;
};

struct TMQTTPacket_OnConnectOptions {
    TMQTTString topicName;
    TMQTTString conn_message;
    std::uint8_t reteined = 0;
    std::uint8_t qos = 0;
};

struct TMQTT_Publish_Data {
    std::string_view Description;
    std::uint32_t Desc_Add = 0;
    TMQTTString Publish_Topic;
    std::uint8_t Retained = 0;
    std::uint32_t QoS = 0;
    std::string_view Input_Template;
    std::uint32_t Input_Template_Add = 0;
    std::string_view Output_Template;
    std::uint32_t Output_Template_Add = 0;
    std::uint32_t Source_IP_Address = 0;
    std::uint32_t Position = 0;
    std::uint16_t Length = 0;
    std::uint16_t Type_Data = 0;
    std::uint32_t Timer = 0;
    std::uint32_t Options = 0;
};

struct TMQTT_Subscribe_Data {
    std::uint32_t Position = 0;
    std::uint32_t Length = 0;
    std::uint32_t Type_SubData = 0;
    std::string_view Input_Template;
    std::uint32_t Input_Template_Add = 0;
    std::string_view Output_Template;
    std::uint32_t Output_Template_Add = 0;
    std::uint32_t IP_Address = 0;
    std::uint16_t Port = 0;
    std::uint8_t Proto = 0;
};

// Layout constants of the MQTT image.
namespace mqtt_layout {
inline constexpr std::size_t fixed_block_size = 212;
inline constexpr std::uint32_t empty_text_offset = 212; // the shared zero byte
inline constexpr std::uint32_t pool_start = 213;
inline constexpr std::size_t string_size = 12;
inline constexpr std::size_t publish_record_size = 49;
inline constexpr std::size_t subscribe_record_size = 27;
inline constexpr std::size_t max_publish_topics = 100;

// Channel codes of a published topic beyond the single channels 0 to 63: the whole bus, and
// the entries of the channel table (TABnnn), numbered from channel_table_base.
inline constexpr std::uint32_t channel_all = 64;
inline constexpr std::uint32_t channel_table_base = 0x8000;

inline constexpr std::uint32_t option_on_change = 1u << 0;
inline constexpr std::uint32_t option_on_command = 1u << 1;
inline constexpr std::uint32_t option_on_timer = 1u << 2;

// Field offsets in the fixed block.
inline constexpr std::size_t Mode = 0, Time_Poll = 4, Server_Address_Add = 8, Server_Port = 12,
                             Connect_Struct_ID = 14, Connect_Struct_Version = 18, MQTTVersion = 22,
                             ClientID = 23, KeepAliveInterval = 35, CleanSession = 37,
                             WillFlag = 38, Will_Struct_ID = 39, Will_Struct_Version = 43,
                             Will_TopicName = 47, Will_WillMessage = 59, Will_Retained = 71,
                             Will_QoS = 72, Username = 73, Password = 85, Topic_Filter_Count = 97,
                             Topic_Filters_Add = 101, Topic_Filter_QoS_Add = 105,
                             Subscribe_Data_Add = 109, Publish_Topic_Count = 113,
                             Publish_Data_Add = 117, TLS_Flag = 121,
                             TLS_Server_Authentication = 125, TLS_Server_Cert_Add = 129,
                             TLS_Server_Cert_Len = 133, TLS_Client_Authentication = 137,
                             TLS_Client_Cert_Add = 141, TLS_Client_Cert_Len = 145,
                             TLS_Client_Key_Add = 149, TLS_Client_Key_Len = 153,
                             TLS_Client_Key_Password = 157, TLS_Client_Key_Add_Pass = 161,
                             NTP_Server_Address_Add = 165, NTP_Server_Poll = 169,
                             onconnectFlag = 173, onconnect_topicName = 174,
                             onconnect_conn_message = 186, onconnect_reteined = 198,
                             onconnect_qos = 199, topic_answer_dali = 200;
} // namespace mqtt_layout

// Data-type codes of the topic tables, after trimming and upper-casing.
std::uint32_t data_type_code(std::string_view text);

// The converter's MQTT client configuration, as the compiler builds it for one run.
struct TMQTT {
    std::uint32_t Mode = 0;
    std::uint32_t Time_Poll = 0;
    std::string_view Server_Address;
    std::uint32_t Server_Address_Add = 0;
    std::uint16_t Server_Port = 0;
    TMQTTPacket_ConnectData Connect_Data;
    std::uint32_t Topic_Filter_Count = 0;
    std::uint32_t Topic_Filters_Add = 0;
    std::uint32_t Topic_Filter_QoS_Add = 0;
    std::uint32_t Subscribe_Data_Add = 0;
    std::uint32_t Publish_Topic_Count = 0;
    std::uint32_t Publish_Data_Add = 0;
    std::uint32_t TLS_Flag = 0;
    std::uint32_t TLS_Server_Authentication = 0;
    std::string_view TLS_Server_Cert;
    std::uint32_t TLS_Server_Cert_Add = 0;
    std::uint32_t TLS_Server_Cert_Len = 0;
    std::uint32_t TLS_Client_Authentication = 0;
    std::string_view TLS_Client_Cert;
    std::uint32_t TLS_Client_Cert_Add = 0;
    std::uint32_t TLS_Client_Cert_Len = 0;
    std::string_view TLS_Client_Key;
    std::uint32_t TLS_Client_Key_Add = 0;
    std::uint32_t TLS_Client_Key_Len = 0;
    std::uint32_t TLS_Client_Key_Password = 0;
    std::string_view TLS_Client_Key_Pass;
    std::uint32_t TLS_Client_Key_Add_Pass = 0;
    std::string_view NTP_Server_Address;
    std::uint32_t NTP_Server_Address_Add = 0;
    std::uint32_t NTP_Server_Poll = 0;
    std::uint8_t onconnectFlag = 0;
    TMQTTPacket_OnConnectOptions onconnect;
    TMQTTString topic_answer_dali;

    std::vector<TMQTTString> Topic_Filters;
    std::vector<std::uint32_t> Topic_Filter_QoS;
    std::vector<TMQTT_Subscribe_Data> Subscribe_Data;
    std::vector<TMQTT_Publish_Data> Publish_Data;
    // Where every text above is kept.
    TextStore texts;

    // Empties every text and list and sets every number to its reset value.
    void reset() { *this = TMQTT{}; }
    // Fills the connection, TLS and NTP fields from the ParGen.xml root; sets Mode 2.
    void apply_mqtt_settings(pugi::xml_node root);
    // The same from the root's children already indexed, the numbers read through numbers.
    void apply_mqtt_settings(const SettingElements& root, const NumberReader& numbers);
    // Fills the topic lists from the MQTT_Set_Topic.xml root; throws CompileError when a
    // required element or attribute is missing or a QoS is not an integer.
    void read_topic_lists(pugi::xml_node root, const NumberReader& numbers);
    // Gives every text its offset in the image and every list its table offset. Returns the
    // image length before the fill to a multiple of 4.
    std::size_t assign_offsets();
    // Appends the image for the given device base to out; returns its length.
    std::size_t write_image(std::uint32_t base, Bytes& out) const;
};

} // namespace corvane::core
