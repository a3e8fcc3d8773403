#include "core/image/mqtt_image.h"

#include "core/common/number_parser.h"
#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/files/par_gen_file.h"
#include "core/files/topic_file.h"
#include "core/image/compile_error.h"
#include "core/image/number_fields.h"
#include "core/image/setting_elements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace corvane::core {

namespace layout = mqtt_layout;

namespace {

constexpr std::string_view default_template = topic_file::default_template;

// Whether text in capitals (ASCII letters only, as to_upper_ascii makes them) is upper.
bool same_upper_ascii(std::string_view text, std::string_view upper) {
    // Equal lengths are settled first, which keeps upper[i] in range. Only text is raised to
    // capitals, so a lowercase letter in upper would never match.
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

std::string_view text_or_empty(TextStore& texts, const SettingElements& root,
                               std::string_view name) {
    const auto text = root.text(name);
    return text ? texts.keep(*text) : std::string_view();
}

std::int32_t int_or(const SettingElements& root, std::string_view name, std::int32_t fallback) {
    const auto text = root.text(name);
    return text ? parse_int(*text).value_or(fallback) : fallback;
}

// The number a flag of the forms flag_byte and flag_int holds; 0 when the element is absent.
std::int32_t flag_number(const SettingElements& root, std::string_view name) {
    const auto text = root.text(name);
    return text ? par_flag_number(*text) : 0;
}

std::uint32_t number_of(const SettingElements& root, const NumberField& field,
                        const NumberReader& numbers) {
    const auto text = root.text(field.name);
    return numbers.read(field, text ? text->c_str() : nullptr);
}

// Negative numbers wrap modulo 2^32, so -1 becomes 0xFFFFFFFF.
std::uint32_t u32_of(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

// Reads the wanted attributes of one row in one pass, naming the row in every error.
class RowReader {
public:
    // Names and section are kept by reference and pointer, so they must outlive the reader. The
    // index counts from 0; messages and number() use it plus one.
    RowReader(pugi::xml_node row, const xml::RowNames& names, const char* section,
              std::size_t index)
        : attributes_(row, names), names_(names), section_(section), index_(index) {}

    std::optional<std::string_view> get(std::size_t field) const { return attributes_[field]; }

    // Only an absent attribute is an error; an empty one is returned as it is.
    std::string_view required(std::size_t field) const {
        const auto value = get(field);
        if (!value) {
            throw CompileError(where() + ": the required attribute " + std::string(names_[field]) +
                               " is missing");
        }
        return *value;
    }

    std::uint32_t qos(std::size_t field) const {
        const char* const text = attributes_.c_str(field);
        const auto value = text ? parse_int(text) : std::nullopt;
        if (!value) {
            // For an absent attribute, required() throws its own "missing" error while this
            // message is being put together, so this text appears only for a value that is there
            // but does not parse.
            throw CompileError(where() + ": '" + std::string(required(field)) +
                               "' is not a valid integer value for QoS");
        }
        return u32_of(*value);
    }

    // A number of the table of narrowed fields, as the field keeps it.
    std::uint32_t number(std::size_t field, const NumberField& number_field,
                         const NumberReader& numbers) const {
        return numbers.read(number_field, attributes_.c_str(field), static_cast<int>(index_) + 1);
    }

    // The same for an attribute that must be there.
    bool required_yes(std::size_t field) const {
        // Called just for its exception, which names the row and the attribute; the result is of
        // no use here.
        if (attributes_.c_str(field) == nullptr) (void)required(field);
        return is_yes(field);
    }

    // A flag, looked at in place.
    bool is_yes(std::size_t field) const { return topic_file::flag_on(attributes_.c_str(field)); }

    // An absent attribute gives 0, the same code as STRING.
    std::uint32_t data_type(std::size_t field) const {
        const auto text = get(field);
        return text ? data_type_code(*text) : 0;
    }

private:
    std::string where() const {
        return std::string(section_) + " row " + std::to_string(index_ + 1);
    }

    xml::RowAttributes attributes_;
    const xml::RowNames& names_;
    const char* section_;
    std::size_t index_;
};

// The attributes of a published topic's row that the image takes, in the order they are written.
enum PublishField {
    pub_topic,
    pub_retained,
    pub_qos,
    pub_data_type,
    pub_dimension,
    pub_template,
    pub_on_change,
    pub_on_cmd,
    pub_on_timer,
    pub_time,
    pub_channel,
    pub_mnemonic,
    pub_field_count
};
constexpr auto& publish_attributes = topic_file::publish_attributes;
constexpr std::array<std::string_view, pub_field_count> publish_names{
    publish_attributes[topic_file::pub::Topic],     publish_attributes[topic_file::pub::Retained],
    publish_attributes[topic_file::pub::QoS],       publish_attributes[topic_file::pub::DataType],
    publish_attributes[topic_file::pub::Dimension], publish_attributes[topic_file::pub::Template],
    publish_attributes[topic_file::pub::OnChange],  publish_attributes[topic_file::pub::OnCMD],
    publish_attributes[topic_file::pub::OnTimer],   publish_attributes[topic_file::pub::Time],
    publish_attributes[topic_file::pub::Channel],   publish_attributes[topic_file::pub::Mnemonic]};
constexpr xml::RowNames publish_row{publish_names};

// The same for a subscription's row.
enum SubscribeField {
    sub_topic,
    sub_qos,
    sub_data_type,
    sub_dimension,
    sub_position,
    sub_template,
    sub_field_count
};
constexpr auto& subscribe_attributes = topic_file::subscribe_attributes;
constexpr std::array<std::string_view, sub_field_count> subscribe_names{
    subscribe_attributes[topic_file::sub::Topic],
    subscribe_attributes[topic_file::sub::QoS],
    subscribe_attributes[topic_file::sub::DataType],
    subscribe_attributes[topic_file::sub::Dimension],
    subscribe_attributes[topic_file::sub::Position],
    subscribe_attributes[topic_file::sub::Template]};
constexpr xml::RowNames subscribe_row{subscribe_names};

// Channel code of a published topic: TABnnn is a table entry, ALL the whole bus. Letters
// count in either case; a number has none, so it is read from the text as it is.
std::uint32_t channel_code(std::string_view text) {
    if (text.size() >= 3 && same_upper_ascii(text.substr(0, 3), "TAB")) {
        // "TAB12" gives channel_table_base + 12. When nothing usable follows the prefix, the
        // number counts as 0 and the result is the base itself.
        return u32_of(parse_int(text.substr(3)).value_or(0)) + layout::channel_table_base;
    }
    if (same_upper_ascii(text, "ALL")) return layout::channel_all;
    // Text that is neither a table entry, ALL nor a number ends as channel 0.
    return u32_of(parse_int(text).value_or(0));
}

template <typename F> void for_each_row(pugi::xml_node parent, F&& f) {
    std::size_t index = 0;
    // Numbers the rows from 0 and hands on the callback's result; the callbacks below return false
    // on reaching their row limit.
    xml::for_each_row_element(parent, [&](pugi::xml_node row) { return f(row, index++); });
}

// Running offset of the text pool.
class PoolPlacer {
public:
    std::size_t end() const { return next_; }
    // A plain reference: an empty text shares the zero byte at offset 212.
    std::uint32_t plain(std::string_view text) {
        // Takes no room in the pool for an empty text. The reference still leads to a readable,
        // zero-terminated text, so it needs no null case.
        return text.empty() ? layout::empty_text_offset : take(text.size());
    }
    void string(TMQTTString& s) {
        s.Len = static_cast<std::uint32_t>(s.CString.size());
        // Unlike plain(), an empty text gets address 0, which ImageWriter::string() writes as a
        // null address. Len leaves out the terminating zero, though take() reserves it: "abc" at
        // offset 213 has Len 3, and the next entry starts at 217.
        s.Address = s.CString.empty() ? 0 : take(s.CString.size());
    }
    // Tables have no terminating zero, so the size is taken exactly.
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

// Writes the image: the fields in their device layout, every reference turned into a device
// address, and the pool texts, each checked to land where the offset assignment put it. The
// fields and the short texts are gathered in a small buffer and appended a run at a time, the
// long texts straight from where they are kept: nothing is appended byte by byte, and no room
// is cleared first.
class ImageWriter {
public:
    // Remembers where the image starts in out, so offsets count from there even when out already
    // holds other bytes.
    ImageWriter(Bytes& out, std::uint32_t base) : out_(out), base_(base), start_(out.size()) {}

    // Counts the gathered bytes too; otherwise expect_at() would compare against a position that
    // lags behind.
    std::size_t written() const { return out_.size() - start_ + staged_; }
    // Appends what is still gathered; returns the image's length.
    std::size_t finish() {
        flush();
        return written();
    }

    void u8(std::uint32_t value) { store_u8(room(1), value); }
    void u16(std::uint32_t value) { store_u16(room(2), value); }
    void u32(std::uint32_t value) { store_u32(room(4), value); }
    // A reference to an offset in the image.
    void ref(std::uint32_t offset) { u32(base_ + offset); }
    // A text the firmware addresses with a length: address, length, address again.
    void string(const TMQTTString& s) {
        // Offset 0 marks an empty text and has to stay 0: adding the base would point it at the
        // start of the image. No real text has offset 0, since the pool begins after the fixed
        // block.
        const std::uint32_t address = s.Address == 0 ? 0 : base_ + s.Address;
        std::uint8_t* const at = room(12);
        store_u32(at, address);
        store_u32(at + 4, s.Len);
        store_u32(at + 8, address);
    }
    void tag(const std::array<std::uint8_t, 4>& id) { std::memcpy(room(4), id.data(), 4); }
    // A pool text with its terminating zero; an empty text is not written.
    void text(std::string_view text, std::uint32_t offset) {
        // Has to return before the position check, because an empty text carries the shared offset
        // or 0, neither of which is the current position.
        if (text.empty()) return;
        // With a pool text due at 300 and 299 bytes written so far, this throws instead of
        // producing an image whose references are one byte off.
        expect_at(offset);
        // A short text is gathered with the fields; a long one goes straight to the image.
        if (text.size() < stage_.size() / 2) {
            std::uint8_t* const at = room(text.size() + 1);
            std::memcpy(at, text.data(), text.size());
            at[text.size()] = 0;
            return;
        }
        // The gathered bytes belong before this text, so they must reach out_ first.
        flush();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        out_.insert(out_.end(), bytes, bytes + text.size());
        out_.push_back(0);
    }
    void expect_at(std::uint32_t offset) const {
        if (written() != offset) {
            throw std::logic_error("MQTT image: a text is not where its reference points");
        }
    }

private:
    // The size must not exceed the 256 bytes of the buffer: flushing empties it but does not
    // enlarge it. The pointer is good only until the next room() or flush(), after which the same
    // bytes may be reused.
    std::uint8_t* room(std::size_t size) {
        if (staged_ + size > stage_.size()) flush();
        std::uint8_t* const at = stage_.data() + staged_;
        staged_ += size;
        return at;
    }
    void flush() {
        out_.insert(out_.end(), stage_.begin(),
                    stage_.begin() + static_cast<std::ptrdiff_t>(staged_));
        staged_ = 0;
    }

    Bytes& out_;
    std::uint32_t base_;
    std::size_t start_;
    // Left without initial values on purpose of use: flush() copies just the first staged_ bytes,
    // which the callers of room() have filled.
    std::array<std::uint8_t, 256> stage_;
    std::size_t staged_ = 0;
};

// The fixed block, ending with the zero byte every empty plain reference points to, and the
// texts of the connection, TLS and NTP settings right after it.
void write_fixed_block(const TMQTT& m, ImageWriter& out) {
    // w and out are the same writer, so the calls through both interleave in one stream. Their
    // order and widths are the device layout, packed without padding; moving or resizing one field
    // shifts everything behind it.
    ImageWriter& w = out;
    const auto& connect = m.Connect_Data;
    w.u32(m.Mode);
    w.u32(m.Time_Poll);
    out.ref(m.Server_Address_Add);
    w.u16(m.Server_Port);
    out.tag(connect.Struct_ID);
    w.u32(connect.Struct_Version);
    w.u8(connect.MQTTVersion);
    out.string(connect.ClientID);
    w.u16(connect.KeepAliveInterval);
    w.u8(connect.CleanSession);
    w.u8(connect.WillFlag);
    out.tag(connect.Will.Struct_ID);
    w.u32(connect.Will.Struct_Version);
    out.string(connect.Will.TopicName);
    out.string(connect.Will.WillMessage);
    w.u8(connect.Will.Retained);
    w.u8(connect.Will.QoS);
    out.string(connect.Username);
    out.string(connect.Password);
    w.u32(m.Topic_Filter_Count);
    // Without filters this offset is 0 and the base address itself is written; the count of 0
    // before it tells that there is no table. The same holds for the other table references.
    out.ref(m.Topic_Filters_Add);
    out.ref(m.Topic_Filter_QoS_Add);
    out.ref(m.Subscribe_Data_Add);
    w.u32(m.Publish_Topic_Count);
    out.ref(m.Publish_Data_Add);
    w.u32(m.TLS_Flag);
    w.u32(m.TLS_Server_Authentication);
    out.ref(m.TLS_Server_Cert_Add);
    w.u32(m.TLS_Server_Cert_Len);
    w.u32(m.TLS_Client_Authentication);
    out.ref(m.TLS_Client_Cert_Add);
    w.u32(m.TLS_Client_Cert_Len);
    out.ref(m.TLS_Client_Key_Add);
    w.u32(m.TLS_Client_Key_Len);
    w.u32(m.TLS_Client_Key_Password);
    out.ref(m.TLS_Client_Key_Add_Pass);
    out.ref(m.NTP_Server_Address_Add);
    w.u32(m.NTP_Server_Poll);
    w.u8(m.onconnectFlag);
    out.string(m.onconnect.topicName);
    out.string(m.onconnect.conn_message);
    w.u8(m.onconnect.reteined);
    w.u8(m.onconnect.qos);
    out.string(m.topic_answer_dali);
    w.u8(0); // the zero byte that every empty plain reference points to

    // The fields above add up to 213 bytes, with the shared zero byte last at offset 212. A
    // changed field width is caught here, before any text is written.
    out.expect_at(layout::pool_start);
    // The texts follow in the order in which assign_offsets() placed them, which is not quite a
    // matter of taste: swapping two that are not empty makes expect_at() throw.
    out.text(m.Server_Address, m.Server_Address_Add);
    out.text(connect.ClientID.CString, connect.ClientID.Address);
    out.text(connect.Will.TopicName.CString, connect.Will.TopicName.Address);
    out.text(connect.Will.WillMessage.CString, connect.Will.WillMessage.Address);
    out.text(connect.Username.CString, connect.Username.Address);
    out.text(connect.Password.CString, connect.Password.Address);
    out.text(m.TLS_Server_Cert, m.TLS_Server_Cert_Add);
    out.text(m.TLS_Client_Cert, m.TLS_Client_Cert_Add);
    out.text(m.TLS_Client_Key, m.TLS_Client_Key_Add);
    out.text(m.TLS_Client_Key_Pass, m.TLS_Client_Key_Add_Pass);
    out.text(m.NTP_Server_Address, m.NTP_Server_Address_Add);
    out.text(m.onconnect.topicName.CString, m.onconnect.topicName.Address);
    out.text(m.onconnect.conn_message.CString, m.onconnect.conn_message.Address);
    out.text(m.topic_answer_dali.CString, m.topic_answer_dali.Address);
}

// The topic filters with their texts, their QoS table, the subscription records and their
// templates.
void write_subscriptions(const TMQTT& m, ImageWriter& out) {
    // The offsets are 0 when there are no filters, so the check below would fail without this
    // return.
    if (m.Topic_Filters.empty()) return;
    ImageWriter& w = out;
    out.expect_at(m.Topic_Filters_Add);
    // The filter entries form one unbroken table of 12 bytes each, and their texts follow in a
    // second loop. assign_offsets() reserves them in the same way, table first.
    for (const TMQTTString& filter : m.Topic_Filters)
        out.string(filter);
    for (const TMQTTString& filter : m.Topic_Filters)
        out.text(filter.CString, filter.Address);
    out.expect_at(m.Topic_Filter_QoS_Add);
    for (std::uint32_t qos : m.Topic_Filter_QoS)
        w.u32(qos);
    out.expect_at(m.Subscribe_Data_Add);
    // One record is 6 * 4 + 2 + 1 = 27 bytes with no padding, and subscribe_record_size has to
    // match that for the templates to land at their offsets.
    for (const TMQTT_Subscribe_Data& data : m.Subscribe_Data) {
        w.u32(data.Position);
        w.u32(data.Length);
        w.u32(data.Type_SubData);
        out.ref(data.Input_Template_Add);
        out.ref(data.Output_Template_Add);
        w.u32(data.IP_Address);
        w.u16(data.Port);
        w.u8(data.Proto);
    }
    // Templates come after the last record, input before output for each subscription, as they
    // were placed.
    for (const TMQTT_Subscribe_Data& data : m.Subscribe_Data) {
        out.text(data.Input_Template, data.Input_Template_Add);
        out.text(data.Output_Template, data.Output_Template_Add);
    }
}

// The publish records, then the texts of each topic in turn.
void write_publish_topics(const TMQTT& m, ImageWriter& out) {
    // Publish_Data_Add is 0 without topics, so the position check has to be skipped.
    if (m.Publish_Data.empty()) return;
    ImageWriter& w = out;
    out.expect_at(m.Publish_Data_Add);
    // A record adds up to 49 bytes: 4 for the description, 12 for the topic and 33 for the rest.
    // publish_record_size has to agree with it.
    for (const TMQTT_Publish_Data& data : m.Publish_Data) {
        out.ref(data.Desc_Add);
        out.string(data.Publish_Topic);
        w.u8(data.Retained);
        w.u32(data.QoS);
        out.ref(data.Input_Template_Add);
        out.ref(data.Output_Template_Add);
        w.u32(data.Source_IP_Address);
        w.u32(data.Position);
        w.u16(data.Length);
        w.u16(data.Type_Data);
        w.u32(data.Timer);
        w.u32(data.Options);
    }
    // Texts are grouped by topic, in the order description, topic, input template, output
    // template; assign_offsets() uses the same grouping.
    for (const TMQTT_Publish_Data& data : m.Publish_Data) {
        out.text(data.Description, data.Desc_Add);
        out.text(data.Publish_Topic.CString, data.Publish_Topic.Address);
        out.text(data.Input_Template, data.Input_Template_Add);
        out.text(data.Output_Template, data.Output_Template_Add);
    }
}

} // namespace

char* TextStore::room(std::size_t size) {
    // When the current block is too small, its remainder is given up and a new block begins.
    // Earlier blocks stay in blocks_, and growing that list moves the pointers, not the
    // characters, so views handed out before remain valid.
    if (size > left_) {
        // A block holds many texts; a text longer than a block gets one of its own.
        constexpr std::size_t block_size = 16 * 1024;
        // A text of 20000 characters gets a block of exactly 20000, which it fills; the next text
        // that is not empty then opens another block.
        const std::size_t n = std::max(size, block_size);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(n));
        free_ = blocks_.back().get();
        left_ = n;
    }
    char* const at = free_;
    free_ += size;
    left_ -= size;
    return at;
}

// The copy has no terminating zero, so it must be used with its length. The view is good as long
// as the store keeps its blocks.
std::string_view TextStore::keep(std::string_view text) {
    if (text.empty()) return {};
    char* const at = room(text.size());
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

std::string_view TextStore::keep_without_line_breaks(std::string_view text) {
    if (text.empty()) return {};
    // The length of the result is known only after copying, so the most it could need is reserved
    // first, along with the slack for the copy routine.
    const std::size_t room_size = text.size() + line_break_slack;
    char* const at = room(room_size);
    const std::size_t size = copy_without_line_breaks(text, at);
    // The room the result does not take goes back to the store.
    free_ -= room_size - size;
    // Giving room back works because this was the latest piece handed out; another room() call in
    // between would make free_ point into that one. If 98 of 100 characters remain, 2 plus the
    // slack are returned.
    left_ += room_size - size;
    return {at, size};
}

// Trims first and ignores case, so "float" gives 2. An unknown name is not an error here but falls
// back to 0.
std::uint32_t data_type_code(std::string_view text) {
    const std::string_view code = trim(text);
    if (same_upper_ascii(code, "INT")) return 1;
    if (same_upper_ascii(code, "FLOAT")) return 2;
    if (same_upper_ascii(code, "BASE64")) return 3;
    if (same_upper_ascii(code, "SINT")) return 4;
    return 0; // STRING and anything unknown
}

void TMQTT::apply_mqtt_settings(pugi::xml_node settings) {
    apply_mqtt_settings(SettingElements(settings), NumberReader());
}

void TMQTT::apply_mqtt_settings(const SettingElements& root, const NumberReader& numbers) {
    namespace fields = number_fields;
    Mode = 2;
    Server_Address = text_or_empty(texts, root, par::MQTT_Server_URL);
    Connect_Data.ClientID.CString = text_or_empty(texts, root, par::MQTT_Client_ID);
    Connect_Data.Will.TopicName.CString = text_or_empty(texts, root, par::MQTT_Will_Topic_Name);
    Connect_Data.Will.WillMessage.CString = text_or_empty(texts, root, par::MQTT_Will_Message);
    Connect_Data.Username.CString = text_or_empty(texts, root, par::MQTT_Username);
    Connect_Data.Password.CString = text_or_empty(texts, root, par::MQTT_Password);
    onconnect.topicName.CString = text_or_empty(texts, root, par::MQTT_Connection_Topic_Name);
    onconnect.conn_message.CString = text_or_empty(texts, root, par::MQTT_Connection_Message);
    topic_answer_dali.CString = text_or_empty(texts, root, par::MQTT_Topic_DALI_Answer);
    TLS_Server_Cert = text_or_empty(texts, root, par::TLS_Server_Auth_Certificate);
    TLS_Client_Cert = text_or_empty(texts, root, par::TLS_Client_Auth_Certificate);
    TLS_Client_Key = text_or_empty(texts, root, par::TLS_Client_Auth_Key);
    TLS_Client_Key_Pass = text_or_empty(texts, root, par::TLS_Client_Auth_Key_Password);
    NTP_Server_Address = text_or_empty(texts, root, par::NTP_Server_URL);

    Server_Port = static_cast<std::uint16_t>(number_of(root, fields::MQTT_Server_Port, numbers));
    Connect_Data.KeepAliveInterval =
        static_cast<std::uint16_t>(number_of(root, fields::MQTT_Keep_Alive, numbers));
    Connect_Data.CleanSession =
        static_cast<std::uint8_t>(flag_number(root, par::MQTT_Clean_Session));
    Connect_Data.WillFlag = static_cast<std::uint8_t>(flag_number(root, par::MQTT_WillFlag));
    Connect_Data.Will.Retained =
        static_cast<std::uint8_t>(flag_number(root, par::MQTT_Will_Retained));
    Connect_Data.Will.QoS = static_cast<std::uint8_t>(int_or(root, par::MQTT_Will_QoS, 0));
    onconnectFlag = static_cast<std::uint8_t>(flag_number(root, par::MQTT_PublishTopicConnection));
    onconnect.reteined =
        static_cast<std::uint8_t>(flag_number(root, par::MQTT_Connection_Retained));
    Time_Poll = number_of(root, fields::MQTT_ASync_Send_Time, numbers);
    TLS_Flag = u32_of(flag_number(root, par::TLS_Enable));
    TLS_Server_Authentication = u32_of(flag_number(root, par::TLS_En_Server_Auth));
    TLS_Client_Authentication = u32_of(flag_number(root, par::TLS_En_Client_Auth));
    NTP_Server_Poll = number_of(root, fields::NTP_Poll_Time, numbers);
}

void TMQTT::read_topic_lists(pugi::xml_node root, const NumberReader& numbers) {
    namespace fields = number_fields;
    const pugi::xml_node publish = xml::child(root, topic_file::publish_section);
    if (!publish) {
        throw CompileError(std::string("the element ") + topic_file::publish_section +
                           " is missing");
    }
    const pugi::xml_node subscribe = xml::child(root, topic_file::subscribe_section);
    if (!subscribe) {
        throw CompileError(std::string("the element ") + topic_file::subscribe_section +
                           " is missing");
    }
    // Without ParGen.xml the converter runs in its basic mode: no data type, length or channel
    // per topic, and a single subscription without a template.
    const bool full = Mode != 0;

    for_each_row(publish, [&](pugi::xml_node node, std::size_t index) {
        if (index == layout::max_publish_topics) return false;
        const RowReader row(node, publish_row, topic_file::publish_section, index);
        TMQTT_Publish_Data data;
        data.Publish_Topic.CString = texts.keep_without_line_breaks(row.required(pub_topic));
        data.Retained = row.required_yes(pub_retained) ? 1 : 0;
        data.QoS = row.qos(pub_qos);
        if (full) {
            data.Type_Data = static_cast<std::uint16_t>(row.data_type(pub_data_type));
            data.Length = static_cast<std::uint16_t>(
                row.number(pub_dimension, fields::publish_Dimension, numbers));
        }
        const auto output_template = row.get(pub_template);
        data.Output_Template =
            output_template ? texts.keep_without_line_breaks(*output_template) : default_template;
        if (row.is_yes(pub_on_change)) data.Options |= layout::option_on_change;
        if (row.is_yes(pub_on_cmd)) data.Options |= layout::option_on_command;
        if (row.is_yes(pub_on_timer)) data.Options |= layout::option_on_timer;
        if (data.Options & layout::option_on_timer)
            data.Timer = row.number(pub_time, fields::publish_Time, numbers);
        if (full) {
            const auto channel = row.get(pub_channel);
            data.Position = channel ? channel_code(*channel) : 0;
        }
        data.Description = texts.keep(row.required(pub_mnemonic));
        Publish_Data.push_back(std::move(data));
        return true;
    });

    for_each_row(subscribe, [&](pugi::xml_node node, std::size_t index) {
        if (!full && index == 1) return false;
        const RowReader row(node, subscribe_row, topic_file::subscribe_section, index);
        TMQTTString filter;
        filter.CString = texts.keep_without_line_breaks(row.required(sub_topic));
        const std::uint32_t qos = row.qos(sub_qos);
        TMQTT_Subscribe_Data data;
        if (full) {
            data.Type_SubData = row.data_type(sub_data_type);
            data.Length = row.number(sub_dimension, fields::subscribe_Dimension, numbers);
            data.Position = row.number(sub_position, fields::subscribe_Position, numbers);
            const auto input_template = row.get(sub_template);
            data.Input_Template = input_template ? texts.keep(*input_template) : default_template;
        }
        Topic_Filters.push_back(std::move(filter));
        Topic_Filter_QoS.push_back(qos);
        Subscribe_Data.push_back(std::move(data));
        return true;
    });
}

// The first of the two passes: it fixes offsets and lengths without writing bytes. It must run
// after the last text or row is set and again after any change, because write_image() uses the
// stored results. Starting from a fresh PoolPlacer, it can be repeated. Returns the length of the
// whole image, fixed block included.
std::size_t TMQTT::assign_offsets() {
    PoolPlacer pool;
    Server_Address_Add = pool.plain(Server_Address);
    pool.string(Connect_Data.ClientID);
    pool.string(Connect_Data.Will.TopicName);
    pool.string(Connect_Data.Will.WillMessage);
    pool.string(Connect_Data.Username);
    pool.string(Connect_Data.Password);
    TLS_Server_Cert_Add = pool.plain(TLS_Server_Cert);
    // The length leaves out the terminating zero that the pool adds behind the certificate.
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
    // Cleared first so that offsets from an earlier run do not survive when the list is now empty.
    Topic_Filters_Add = Topic_Filter_QoS_Add = Subscribe_Data_Add = 0;
    if (n > 0) {
        // With two filters the table takes 2 * string_size bytes and the first text starts right
        // behind it. The QoS table begins where the last text ends, with no alignment.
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
        // The records are reserved as one block before any of their texts, matching the two loops
        // of write_publish_topics().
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

// base is the device address at which the image will lie; a text at offset 213 with base 0x80000
// is referenced as 0x800D5. The image is appended to out, and the result is its own length, not
// that of out. If a position check throws, out may already hold part of the image.
std::size_t TMQTT::write_image(std::uint32_t base, Bytes& out) const {
    ImageWriter writer(out, base);
    write_fixed_block(*this, writer);
    write_subscriptions(*this, writer);
    write_publish_topics(*this, writer);
    return writer.finish();
}

} // namespace corvane::core
