#include "core/image/mqtt_image.h"

#include "core/common/number_parser.h"
#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/image/compile_error.h"

#include <array>
#include <cstring>
#include <string>

namespace corvane::core {

namespace layout = mqtt_layout;

namespace {

constexpr const char* default_template = "$VALUE$";

std::string text_or_empty(pugi::xml_node root, const char* name) {
    return xml::child_text(root, name).value_or(std::string());
}

std::int32_t int_or(pugi::xml_node root, const char* name, std::int32_t fallback) {
    const auto text = xml::child_text(root, name);
    return text ? parse_int(*text).value_or(fallback) : fallback;
}

std::uint32_t u32_of(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

// Reads the attributes of one row, naming the row in every error.
class RowReader {
public:
    RowReader(pugi::xml_node row, const char* section, std::size_t index)
        : attributes_(row), section_(section), index_(index) {}

    std::optional<std::string_view> get(const char* name) const { return attributes_.get(name); }

    std::string_view required(const char* name) const {
        const auto value = get(name);
        if (!value)
            throw CompileError(where() + ": the required attribute " + name + " is missing");
        return *value;
    }

    std::uint32_t qos() const {
        const std::string_view text = required("QoS");
        const auto value = parse_int(text);
        if (!value) {
            throw CompileError(where() + ": '" + std::string(text) +
                               "' is not a valid integer value for QoS");
        }
        return u32_of(*value);
    }

    // A decimal integer, or the fallback when absent, empty or not a number.
    std::int32_t integer(const char* name, std::int32_t fallback) const {
        const auto text = get(name);
        return text ? parse_int(*text).value_or(fallback) : fallback;
    }

    bool is_yes(const char* name) const {
        const auto text = get(name);
        return text && yes_any_case(*text);
    }

    std::uint32_t data_type() const {
        const auto text = get("DataType");
        return text ? data_type_code(*text) : 0;
    }

private:
    std::string where() const {
        return std::string(section_) + " row " + std::to_string(index_ + 1);
    }

    xml::Attributes attributes_;
    const char* section_;
    std::size_t index_;
};

// Channel code of a published topic: TABnnn is a table entry (0x8000 + n), ALL the whole bus.
std::uint32_t channel_code(std::string_view text) {
    const std::string upper = to_upper_ascii(text);
    if (upper.starts_with("TAB")) {
        return u32_of(parse_int(std::string_view(upper).substr(3)).value_or(0)) + 0x8000u;
    }
    if (upper == "ALL") return 64;
    return u32_of(parse_int(upper).value_or(0));
}

template <typename F> void for_each_row(pugi::xml_node parent, F&& f) {
    std::size_t index = 0;
    for (pugi::xml_node row : parent.children()) {
        if (row.type() != pugi::node_element || std::string_view(row.name()) != "row") continue;
        if (!f(row, index++)) break;
    }
}

// Running offset of the text pool.
class PoolPlacer {
public:
    std::size_t end() const { return next_; }
    // A plain reference: an empty text shares the zero byte at offset 212.
    std::uint32_t plain(const std::string& text) {
        return text.empty() ? layout::empty_text_offset : take(text.size());
    }
    void string(TMQTTString& s) {
        s.Len = static_cast<std::uint32_t>(s.CString.size());
        s.Address = s.CString.empty() ? 0 : take(s.CString.size());
    }
    std::uint32_t table(std::size_t bytes) { return take_raw(bytes); }

private:
    std::uint32_t take(std::size_t length) { return take_raw(length + 1); }
    std::uint32_t take_raw(std::size_t bytes) {
        const auto at = static_cast<std::uint32_t>(next_);
        next_ += bytes;
        return at;
    }
    std::size_t next_ = layout::pool_start;
};

// Writes the pool texts and checks that each lands where the offset assignment put it.
class PoolWriter {
public:
    PoolWriter(Bytes& out, std::size_t start) : out_(out), start_(start) {}
    void text(const std::string& text, std::uint32_t offset) {
        if (text.empty()) return;
        expect_at(offset);
        const std::size_t at = out_.size();
        out_.resize(at + text.size() + 1); // the new last byte is the terminating zero
        std::memcpy(out_.data() + at, text.data(), text.size());
    }
    void expect_at(std::uint32_t offset) const {
        if (out_.size() - start_ != offset) {
            throw std::logic_error("MQTT image: a text is not where its reference points");
        }
    }

private:
    Bytes& out_;
    std::size_t start_;
};

} // namespace

std::uint32_t data_type_code(std::string_view text) {
    const std::string code = to_upper_ascii(trim(text));
    if (code == "INT") return 1;
    if (code == "FLOAT") return 2;
    if (code == "BASE64") return 3;
    if (code == "SINT") return 4;
    return 0; // STRING and anything unknown
}

void TMQTT::apply_mqtt_settings(pugi::xml_node root) {
    Mode = 2;
    Server_Address = text_or_empty(root, "MQTT_Server_URL");
    Connect_Data.ClientID.CString = text_or_empty(root, "MQTT_Client_ID");
    Connect_Data.Will.TopicName.CString = text_or_empty(root, "MQTT_Will_Topic_Name");
    Connect_Data.Will.WillMessage.CString = text_or_empty(root, "MQTT_Will_Message");
    Connect_Data.Username.CString = text_or_empty(root, "MQTT_Username");
    Connect_Data.Password.CString = text_or_empty(root, "MQTT_Password");
    onconnect.topicName.CString = text_or_empty(root, "MQTT_Connection_Topic_Name");
    onconnect.conn_message.CString = text_or_empty(root, "MQTT_Connection_Message");
    topic_answer_dali.CString = text_or_empty(root, "MQTT_Topic_DALI_Answer");
    TLS_Server_Cert = text_or_empty(root, "TLS_Server_Auth_Certificate");
    TLS_Client_Cert = text_or_empty(root, "TLS_Client_Auth_Certificate");
    TLS_Client_Key = text_or_empty(root, "TLS_Client_Auth_Key");
    TLS_Client_Key_Pass = text_or_empty(root, "TLS_Client_Auth_Key_Password");
    NTP_Server_Address = text_or_empty(root, "NTP_Server_URL");

    Server_Port = static_cast<std::uint16_t>(int_or(root, "MQTT_Server_Port", 1883));
    Connect_Data.KeepAliveInterval = static_cast<std::uint16_t>(int_or(root, "MQTT_Keep_Alive", 0));
    Connect_Data.CleanSession = static_cast<std::uint8_t>(int_or(root, "MQTT_Clean_Session", 0));
    Connect_Data.WillFlag = static_cast<std::uint8_t>(int_or(root, "MQTT_WillFlag", 0));
    Connect_Data.Will.Retained = static_cast<std::uint8_t>(int_or(root, "MQTT_Will_Retained", 0));
    Connect_Data.Will.QoS = static_cast<std::uint8_t>(int_or(root, "MQTT_Will_QoS", 0));
    onconnectFlag = static_cast<std::uint8_t>(int_or(root, "MQTT_PublishTopicConnection", 0));
    onconnect.reteined = static_cast<std::uint8_t>(int_or(root, "MQTT_Connection_Retained", 0));
    Time_Poll = u32_of(int_or(root, "MQTT_ASync_Send_Time", 10));
    TLS_Flag = u32_of(int_or(root, "TLS_Enable", 0));
    TLS_Server_Authentication = u32_of(int_or(root, "TLS_En_Server_Auth", 0));
    TLS_Client_Authentication = u32_of(int_or(root, "TLS_En_Client_Auth", 0));
    NTP_Server_Poll = u32_of(int_or(root, "NTP_Poll_Time", 1000));
}

void TMQTT::read_topic_lists(pugi::xml_node root) {
    const pugi::xml_node publish = xml::child(root, "MQTT_Publish");
    if (!publish) throw CompileError("the element MQTT_Publish is missing");
    const pugi::xml_node subscribe = xml::child(root, "MQTT_Subscribe");
    if (!subscribe) throw CompileError("the element MQTT_Subscribe is missing");
    // Without ParGen.xml the converter runs in its basic mode: no data type, length or channel
    // per topic, and a single subscription without a template.
    const bool full = Mode != 0;

    for_each_row(publish, [&](pugi::xml_node node, std::size_t index) {
        if (index == layout::max_publish_topics) return false;
        const RowReader row(node, "MQTT_Publish", index);
        TMQTT_Publish_Data data;
        data.Publish_Topic.CString = remove_line_breaks(row.required("Topic"));
        data.Retained = yes_any_case(row.required("Retained")) ? 1 : 0;
        data.QoS = row.qos();
        // The attributes are read in the order they are written, which keeps lookups short.
        if (full) {
            data.Type_Data = static_cast<std::uint16_t>(row.data_type());
            data.Length = static_cast<std::uint16_t>(row.integer("Dimension", 4));
        }
        const auto output_template = row.get("Template");
        data.Output_Template =
            output_template ? remove_line_breaks(*output_template) : default_template;
        if (row.is_yes("OnChange")) data.Options |= layout::option_on_change;
        if (row.is_yes("OnCMD")) data.Options |= layout::option_on_command;
        if (row.is_yes("OnTimer")) data.Options |= layout::option_on_timer;
        if (data.Options & layout::option_on_timer) {
            const auto time = row.get("Time");
            data.Timer = time ? u32_of(parse_int(trim(*time)).value_or(0)) : 0;
        }
        if (full) {
            const auto channel = row.get("Channel");
            data.Position = channel ? channel_code(*channel) : 0;
        }
        data.Description = std::string(row.required("Mnemonic"));
        Publish_Data.push_back(std::move(data));
        return true;
    });

    for_each_row(subscribe, [&](pugi::xml_node node, std::size_t index) {
        if (!full && index == 1) return false;
        const RowReader row(node, "MQTT_Subscribe", index);
        TMQTTString filter;
        filter.CString = remove_line_breaks(row.required("Topic"));
        const std::uint32_t qos = row.qos();
        TMQTT_Subscribe_Data data;
        if (full) {
            data.Type_SubData = row.data_type();
            data.Length = u32_of(row.integer("Dimension", 4));
            data.Position = u32_of(row.integer("Position", 0));
            const auto input_template = row.get("Template");
            data.Input_Template = input_template ? std::string(*input_template) : default_template;
        }
        Topic_Filters.push_back(std::move(filter));
        Topic_Filter_QoS.push_back(qos);
        Subscribe_Data.push_back(std::move(data));
        return true;
    });
}

std::size_t TMQTT::assign_offsets() {
    PoolPlacer pool;
    Server_Address_Add = pool.plain(Server_Address);
    pool.string(Connect_Data.ClientID);
    pool.string(Connect_Data.Will.TopicName);
    pool.string(Connect_Data.Will.WillMessage);
    pool.string(Connect_Data.Username);
    pool.string(Connect_Data.Password);
    TLS_Server_Cert_Add = pool.plain(TLS_Server_Cert);
    TLS_Server_Cert_Len = static_cast<std::uint32_t>(TLS_Server_Cert.size());
    TLS_Client_Cert_Add = pool.plain(TLS_Client_Cert);
    TLS_Client_Cert_Len = static_cast<std::uint32_t>(TLS_Client_Cert.size());
    TLS_Client_Key_Add = pool.plain(TLS_Client_Key);
    TLS_Client_Key_Len = static_cast<std::uint32_t>(TLS_Client_Key.size());
    TLS_Client_Key_Add_Pass = pool.plain(TLS_Client_Key_Pass);
    NTP_Server_Address_Add = pool.plain(NTP_Server_Address);
    pool.string(onconnect.topicName);
    pool.string(onconnect.conn_message);
    pool.string(topic_answer_dali);

    const std::size_t n = Topic_Filters.size();
    Topic_Filter_Count = static_cast<std::uint32_t>(n);
    Topic_Filters_Add = Topic_Filter_QoS_Add = Subscribe_Data_Add = 0;
    if (n > 0) {
        Topic_Filters_Add = pool.table(layout::string_size * n);
        for (TMQTTString& filter : Topic_Filters)
            pool.string(filter);
        Topic_Filter_QoS_Add = pool.table(4 * n);
        Subscribe_Data_Add = pool.table(layout::subscribe_record_size * n);
        for (TMQTT_Subscribe_Data& data : Subscribe_Data) {
            data.Input_Template_Add = pool.plain(data.Input_Template);
            data.Output_Template_Add = pool.plain(data.Output_Template);
        }
    }

    const std::size_t m = Publish_Data.size();
    Publish_Topic_Count = static_cast<std::uint32_t>(m);
    Publish_Data_Add = 0;
    if (m > 0) {
        Publish_Data_Add = pool.table(layout::publish_record_size * m);
        for (TMQTT_Publish_Data& data : Publish_Data) {
            data.Desc_Add = pool.plain(data.Description);
            pool.string(data.Publish_Topic);
            data.Input_Template_Add = pool.plain(data.Input_Template);
            data.Output_Template_Add = pool.plain(data.Output_Template);
        }
    }
    return pool.end();
}

std::size_t TMQTT::write_image(std::uint32_t base, Bytes& out) const {
    const std::size_t start = out.size();
    ByteWriter w(out);
    const auto ref = [&](std::uint32_t offset) { w.u32(base + offset); };
    const auto string = [&](const TMQTTString& s) {
        const std::uint32_t address = s.Address == 0 ? 0 : base + s.Address;
        w.u32(address);
        w.u32(s.Len);
        w.u32(address);
    };
    const auto tag = [&](const std::array<std::uint8_t, 4>& id) {
        for (std::uint8_t b : id)
            w.u8(b);
    };

    w.u32(Mode);
    w.u32(Time_Poll);
    ref(Server_Address_Add);
    w.u16(Server_Port);
    tag(Connect_Data.Struct_ID);
    w.u32(Connect_Data.Struct_Version);
    w.u8(Connect_Data.MQTTVersion);
    string(Connect_Data.ClientID);
    w.u16(Connect_Data.KeepAliveInterval);
    w.u8(Connect_Data.CleanSession);
    w.u8(Connect_Data.WillFlag);
    tag(Connect_Data.Will.Struct_ID);
    w.u32(Connect_Data.Will.Struct_Version);
    string(Connect_Data.Will.TopicName);
    string(Connect_Data.Will.WillMessage);
    w.u8(Connect_Data.Will.Retained);
    w.u8(Connect_Data.Will.QoS);
    string(Connect_Data.Username);
    string(Connect_Data.Password);
    w.u32(Topic_Filter_Count);
    ref(Topic_Filters_Add);
    ref(Topic_Filter_QoS_Add);
    ref(Subscribe_Data_Add);
    w.u32(Publish_Topic_Count);
    ref(Publish_Data_Add);
    w.u32(TLS_Flag);
    w.u32(TLS_Server_Authentication);
    ref(TLS_Server_Cert_Add);
    w.u32(TLS_Server_Cert_Len);
    w.u32(TLS_Client_Authentication);
    ref(TLS_Client_Cert_Add);
    w.u32(TLS_Client_Cert_Len);
    ref(TLS_Client_Key_Add);
    w.u32(TLS_Client_Key_Len);
    w.u32(TLS_Client_Key_Password);
    ref(TLS_Client_Key_Add_Pass);
    ref(NTP_Server_Address_Add);
    w.u32(NTP_Server_Poll);
    w.u8(onconnectFlag);
    string(onconnect.topicName);
    string(onconnect.conn_message);
    w.u8(onconnect.reteined);
    w.u8(onconnect.qos);
    string(topic_answer_dali);
    w.u8(0); // the zero byte that every empty plain reference points to

    PoolWriter pool(out, start);
    pool.expect_at(layout::pool_start);
    pool.text(Server_Address, Server_Address_Add);
    pool.text(Connect_Data.ClientID.CString, Connect_Data.ClientID.Address);
    pool.text(Connect_Data.Will.TopicName.CString, Connect_Data.Will.TopicName.Address);
    pool.text(Connect_Data.Will.WillMessage.CString, Connect_Data.Will.WillMessage.Address);
    pool.text(Connect_Data.Username.CString, Connect_Data.Username.Address);
    pool.text(Connect_Data.Password.CString, Connect_Data.Password.Address);
    pool.text(TLS_Server_Cert, TLS_Server_Cert_Add);
    pool.text(TLS_Client_Cert, TLS_Client_Cert_Add);
    pool.text(TLS_Client_Key, TLS_Client_Key_Add);
    pool.text(TLS_Client_Key_Pass, TLS_Client_Key_Add_Pass);
    pool.text(NTP_Server_Address, NTP_Server_Address_Add);
    pool.text(onconnect.topicName.CString, onconnect.topicName.Address);
    pool.text(onconnect.conn_message.CString, onconnect.conn_message.Address);
    pool.text(topic_answer_dali.CString, topic_answer_dali.Address);

    if (!Topic_Filters.empty()) {
        pool.expect_at(Topic_Filters_Add);
        for (const TMQTTString& filter : Topic_Filters)
            string(filter);
        for (const TMQTTString& filter : Topic_Filters)
            pool.text(filter.CString, filter.Address);
        pool.expect_at(Topic_Filter_QoS_Add);
        for (std::uint32_t qos : Topic_Filter_QoS)
            w.u32(qos);
        pool.expect_at(Subscribe_Data_Add);
        for (const TMQTT_Subscribe_Data& data : Subscribe_Data) {
            w.u32(data.Position);
            w.u32(data.Length);
            w.u32(data.Type_SubData);
            ref(data.Input_Template_Add);
            ref(data.Output_Template_Add);
            w.u32(data.IP_Address);
            w.u16(data.Port);
            w.u8(data.Proto);
        }
        for (const TMQTT_Subscribe_Data& data : Subscribe_Data) {
            pool.text(data.Input_Template, data.Input_Template_Add);
            pool.text(data.Output_Template, data.Output_Template_Add);
        }
    }

    if (!Publish_Data.empty()) {
        pool.expect_at(Publish_Data_Add);
        for (const TMQTT_Publish_Data& data : Publish_Data) {
            ref(data.Desc_Add);
            string(data.Publish_Topic);
            w.u8(data.Retained);
            w.u32(data.QoS);
            ref(data.Input_Template_Add);
            ref(data.Output_Template_Add);
            w.u32(data.Source_IP_Address);
            w.u32(data.Position);
            w.u16(data.Length);
            w.u16(data.Type_Data);
            w.u32(data.Timer);
            w.u32(data.Options);
        }
        for (const TMQTT_Publish_Data& data : Publish_Data) {
            pool.text(data.Description, data.Desc_Add);
            pool.text(data.Publish_Topic.CString, data.Publish_Topic.Address);
            pool.text(data.Input_Template, data.Input_Template_Add);
            pool.text(data.Output_Template, data.Output_Template_Add);
        }
    }
    return out.size() - start;
}

} // namespace corvane::core
