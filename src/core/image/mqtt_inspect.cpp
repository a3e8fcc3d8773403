// Decoding of bank 2, the MQTT image. Every reference in the image is a device address, so
// each one is checked to lead inside the image before anything is read through it.

#include "core/image/bank_inspect.h"

#include "core/image/byte_buffer.h"
#include "core/image/inspect_support.h"
#include "core/image/memory_map.h"
#include "core/image/mqtt_image.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace corvane::core {

using namespace inspect_detail;
using Format = InspectNode::Format;
namespace layout = mqtt_layout;

namespace {

// Device address of image offset 0. Every reference in the image is this value plus an offset, so
// the shared zero byte at offset 212 is referenced as base + 212.
constexpr std::uint32_t base = memory_map::mqtt_image_address;

// Builds the field names used in errors and warnings: indexed("Publish_Data", 3, "Desc_Add") gives
// "Publish_Data[3].Desc_Add", and without a field the name ends at the bracket.
std::string indexed(const char* table, std::size_t index, const char* field = nullptr) {
    std::string name = std::string(table) + "[" + std::to_string(index) + "]";
    if (field) name += std::string(".") + field;
    return name;
}

// Asks the compiler's own mapping, so the names cannot drift from the codes it writes.
std::optional<std::string> data_type_name(std::uint32_t code) {
    // Tries the known names in turn, and the first one whose code matches wins. A code that none
    // of them yields comes back without a name. A type added to data_type_code must be listed here
    // too, or its code is shown unnamed.
    for (const char* name : {"STRING", "INT", "FLOAT", "BASE64", "SINT"}) {
        if (data_type_code(name) == code) return std::string(name);
    }
    return std::nullopt;
}

// What a published topic's Position stands for: a channel, the whole bus or a table entry.
std::optional<std::string> publish_channel(std::uint32_t position) {
    // The tests run in ascending order: 0 to 63 are channels, 64 is the whole bus, and 0x8000 and
    // above are table entries. The gap from 65 to 0x7FFF falls through to no name.
    if (position < layout::channel_all) return "channel " + std::to_string(position);
    if (position == layout::channel_all) return std::string("ALL");
    if (position >= layout::channel_table_base) {
        // Position 0x8005 gives "TAB005". The width of 3 is a minimum, so entry 1234 prints as
        // "TAB1234"; even the largest 32-bit position needs only 10 digits, which fits the buffer
        // with the prefix and the terminator.
        char name[24];
        std::snprintf(name, sizeof name, "TAB%03u",
                      static_cast<unsigned>(position - layout::channel_table_base));
        return std::string(name);
    }
    return std::nullopt;
}

// The bits combine freely: an Options value of 5 (1 + 4) means on-change and on-timer.
constexpr std::array<FlagName, 3> option_names{{
    {layout::option_on_change, "on-change"},
    {layout::option_on_command, "on-command"},
    {layout::option_on_timer, "on-timer"},
}};

// Bounds-checked access to one image. Numbers are read by image offset through fetch, while device
// addresses are first turned into offsets by offset_of. The reader copies neither the image nor
// the options, so both must outlive it. Reading a text also draws on a budget shared by all texts
// of the image, so one reader should serve one pass over it.
class MqttReader {
public:
    MqttReader(std::span<const std::uint8_t> image, const InspectOptions& options)
        : image_(image), options_(options) {}

    // The offsets here count from the start of the image and are not device addresses. All three
    // widen to 32 bits, so callers handle each field width alike.
    std::uint32_t u8(std::size_t at) const { return *fetch(at, 1); }
    std::uint32_t u16(std::size_t at) const { return load_u16(fetch(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return load_u32(fetch(at, 4)); }

    // The image offset a device address stands for; the address must lie inside the image.
    std::size_t offset_of(std::uint32_t address, const std::string& field) const {
        // Testing the lower bound first keeps the subtraction from wrapping. In a 216-byte image
        // base + 215 is the last address accepted; base + 216, one past the end, is refused.
        if (address < base || address - base >= image_.size()) {
            throw InspectError(field + ": " + hex32(address) + " lies outside the image (" +
                               hex32(base) + " to " +
                               hex32(base + static_cast<std::uint32_t>(image_.size()) - 1) + ")");
        }
        return address - base;
    }

    // The zero-terminated text at a device address.
    std::string text_at(std::uint32_t address, const std::string& field) const {
        const std::size_t offset = offset_of(address, field);
        const auto* start = image_.data() + offset;
        // The search covers just the bytes from offset to the end of the image. offset_of
        // guarantees that at least one byte is left there.
        const void* end = std::memchr(start, 0, image_.size() - offset);
        if (!end) {
            throw InspectError(field + ": the text at " + hex32(address) +
                               " runs to the end of the image without a terminating zero");
        }
        const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - start);
        // The compiler gives every text its own bytes, so the texts of an image add up to less
        // than its size; references that share a long text would multiply the output instead.
        if (length > text_budget_) {
            throw InspectError(field + ": the texts referenced add up to more than the " +
                               std::to_string(image_.size()) +
                               " bytes of the image; references share or overlap their texts");
        }
        // The terminator is not charged, so any number of references to the shared empty text cost
        // nothing. In a 1000-byte image, a 400-byte text referenced three times takes the budget
        // from 1000 to 600 to 200, and the third read throws. Reading the same field twice would
        // charge it twice.
        text_budget_ -= length;
        return std::string(reinterpret_cast<const char*>(start), length);
    }

    // A plain reference: a u32 device address of a text.
    std::string plain_text(std::size_t at, const std::string& field) const {
        // Unlike mqtt_string, this form has no all-zero notation for an empty text: the address
        // always goes through the range check, and an empty text is a reference to a zero byte.
        return text_at(u32(at), field);
    }

    // A text with its length: address, length, address again; an empty text is 0, 0, 0.
    std::string mqtt_string(std::size_t at, const std::string& field) const {
        // The three values lie at offsets 0, 4 and 8 from at, which makes up the 12 bytes of
        // string_size.
        const std::uint32_t address = u32(at);
        const std::uint32_t length = u32(at + 4);
        const std::uint32_t again = u32(at + 8);
        // Has to come before the address checks, since a zero address is acceptable only when the
        // other two values are zero as well. A triple of 0, 0, 5 goes on to fail as differing
        // addresses.
        if (address == 0 && length == 0 && again == 0) return {};
        if (address != again) {
            throw InspectError(field + ": its two addresses differ (" + hex32(address) + " and " +
                               hex32(again) + ")");
        }
        // Both addresses are equal by now and the all-zero case has returned, so a zero address
        // here means that the length is not zero: 0, 7, 0 ends up in this error.
        if (address == 0) {
            throw InspectError(field + ": a length of " + std::to_string(length) +
                               " without an address");
        }
        // The text is measured by its terminator and then compared with the stored length. A
        // non-zero address with length 0 is therefore accepted if it leads to a zero byte.
        std::string text = text_at(address, field);
        check_length(text, length, field);
        return text;
    }

    void check_length(const std::string& text, std::uint32_t length,
                      const std::string& field) const {
        // The length counts bytes without the terminating zero. A text with a zero inside is cut
        // short by text_at and so fails here.
        if (text.size() != length) {
            throw InspectError(field + ": the length says " + std::to_string(length) +
                               " bytes but the text has " + std::to_string(text.size()));
        }
    }

    // The offset of a table of count entries, checked to lie wholly inside the image.
    std::size_t table(std::size_t at, std::uint32_t count, std::size_t entry_size,
                      const char* field) const {
        // The start is checked as an address first, then the extent, so callers can index entries
        // 0 to count - 1 from the returned offset without checking each one.
        const std::size_t offset = offset_of(u32(at), field);
        // The product is taken in 64 bits because count comes straight from the image: 0x80000000
        // entries of 12 bytes would wrap to 0 in 32 bits and pass the test below.
        const std::uint64_t bytes = std::uint64_t{count} * entry_size;
        // A table may end exactly at the end of the image. At offset 300 of a 400-byte image,
        // three 27-byte records end at 381 and fit; a fourth would end at 408 and throw.
        if (offset + bytes > image_.size()) {
            throw InspectError(std::string(field) + ": a table of " + std::to_string(count) +
                               " entries (" + std::to_string(bytes) + " bytes) at offset " +
                               std::to_string(offset) + " does not fit in the " +
                               std::to_string(image_.size()) + "-byte image");
        }
        return offset;
    }

    // An empty text stays empty even when secrets are hidden, so the output still tells an unset
    // secret from a set one. The text has already passed the reader's checks, so a broken
    // reference is reported whether or not secrets are shown.
    InspectNode secret(std::string text) const {
        if (!options_.show_secrets && !text.empty()) text = masked_secret;
        return InspectNode::text(std::move(text));
    }

    std::size_t size() const { return image_.size(); }

private:
    // Callers check their tables against the size first; this is the last line of defence.
    const std::uint8_t* fetch(std::size_t at, std::size_t width) const {
        // The first test keeps the subtraction in the second from wrapping. In a 216-byte image a
        // four-byte read at 212 passes, while one at 213 has only 3 bytes left and throws.
        if (at > image_.size() || image_.size() - at < width) {
            throw InspectError("a field at offset " + std::to_string(at) +
                               " lies past the end of the image");
        }
        return image_.data() + at;
    }

    std::span<const std::uint8_t> image_;
    const InspectOptions& options_;
    // Mutable because the const text readers draw it down. Its initial value uses image_, so it
    // must stay declared after that member: members are initialised in declaration order.
    mutable std::size_t text_budget_ = image_.size();
};

InspectNode integer(std::uint32_t value) {
    return InspectNode::integer(value);
}

// A structure tag and version that the firmware expects with fixed values.
void add_tag(InspectNode& node, const MqttReader& r, std::size_t tag_at, std::size_t version_at,
             const char* expected, const std::string& owner, Warnings& warnings) {
    std::string tag;
    // The tag is four raw bytes with no terminator, so it is read by count and not as a text. A
    // zero byte among them is kept and makes the comparison below fail.
    for (std::size_t i = 0; i < 4; ++i)
        tag.push_back(static_cast<char>(r.u8(tag_at + i)));
    node.add("Struct_ID", InspectNode::text(tag));
    node.add("Struct_Version", integer(r.u32(version_at)));
    // A wrong tag or version only warns: the field offsets are fixed, so the rest of the block can
    // still be decoded.
    if (tag != expected) warnings.add(owner + ".Struct_ID is not " + expected);
    if (r.u32(version_at) != 0) warnings.add(owner + ".Struct_Version is not 0");
}

InspectNode connect_data(const MqttReader& r, Warnings& warnings) {
    InspectNode connect = InspectNode::object();
    add_tag(connect, r, layout::Connect_Struct_ID, layout::Connect_Struct_Version, "MQTC",
            "Connect_Data", warnings);
    connect.add("MQTTVersion", integer(r.u8(layout::MQTTVersion)));
    if (r.u8(layout::MQTTVersion) != 4) warnings.add("MQTTVersion is not 4 (MQTT 3.1.1)");
    connect.add("ClientID",
                InspectNode::text(r.mqtt_string(layout::ClientID, "Connect_Data.ClientID")));
    connect.add("KeepAliveInterval", integer(r.u16(layout::KeepAliveInterval)));
    connect.add("CleanSession", integer(r.u8(layout::CleanSession)));
    connect.add("WillFlag", integer(r.u8(layout::WillFlag)));

    // add returns the stored child, so what is added through will lands in the tree. Nothing else
    // is added to connect while this reference is in use. The will is decoded whatever WillFlag
    // says, so a broken reference in it fails even when the flag is 0.
    InspectNode& will = connect.add("Will", InspectNode::object());
    add_tag(will, r, layout::Will_Struct_ID, layout::Will_Struct_Version, "MQTW",
            "Connect_Data.Will", warnings);
    will.add("TopicName", InspectNode::text(r.mqtt_string(layout::Will_TopicName,
                                                          "Connect_Data.Will.TopicName")));
    will.add("WillMessage", InspectNode::text(r.mqtt_string(layout::Will_WillMessage,
                                                            "Connect_Data.Will.WillMessage")));
    will.add("Retained", integer(r.u8(layout::Will_Retained)));
    will.add("QoS", integer(r.u8(layout::Will_QoS)));

    connect.add("Username",
                InspectNode::text(r.mqtt_string(layout::Username, "Connect_Data.Username")));
    connect.add("Password", r.secret(r.mqtt_string(layout::Password, "Connect_Data.Password")));
    return connect;
}

// A TLS text with its separate length field.
std::string tls_text(const MqttReader& r, std::size_t add_at, std::size_t len_at,
                     const std::string& name) {
    // The address and the length are separate fields here, with no repeated address. The suffixes
    // make an error name the field at fault: _Add for a bad reference, _Len for a wrong length.
    std::string text = r.plain_text(add_at, name + "_Add");
    r.check_length(text, r.u32(len_at), name + "_Len");
    return text;
}

// The certificates and keys are followed even when TLS_Flag is 0, so a bad reference among them
// ends the decoding in either case.
void add_tls(InspectNode& tree, const MqttReader& r) {
    tree.add("TLS_Flag", integer(r.u32(layout::TLS_Flag)));
    tree.add("TLS_Server_Authentication", integer(r.u32(layout::TLS_Server_Authentication)));
    tree.add("TLS_Server_Cert",
             InspectNode::text(tls_text(r, layout::TLS_Server_Cert_Add, layout::TLS_Server_Cert_Len,
                                        "TLS_Server_Cert")));
    tree.add("TLS_Server_Cert_Len", integer(r.u32(layout::TLS_Server_Cert_Len)));
    tree.add("TLS_Client_Authentication", integer(r.u32(layout::TLS_Client_Authentication)));
    tree.add("TLS_Client_Cert",
             InspectNode::text(tls_text(r, layout::TLS_Client_Cert_Add, layout::TLS_Client_Cert_Len,
                                        "TLS_Client_Cert")));
    tree.add("TLS_Client_Cert_Len", integer(r.u32(layout::TLS_Client_Cert_Len)));
    tree.add("TLS_Client_Key", r.secret(tls_text(r, layout::TLS_Client_Key_Add,
                                                 layout::TLS_Client_Key_Len, "TLS_Client_Key")));
    tree.add("TLS_Client_Key_Len", integer(r.u32(layout::TLS_Client_Key_Len)));
    tree.add("TLS_Client_Key_Password", integer(r.u32(layout::TLS_Client_Key_Password)));
    // The key's password has no length field in the layout, so its terminator alone determines
    // where it ends.
    tree.add("TLS_Client_Key_Pass",
             r.secret(r.plain_text(layout::TLS_Client_Key_Add_Pass, "TLS_Client_Key_Add_Pass")));
}

// An empty list keeps its table references at the image base.
void check_empty_list(const MqttReader& r, std::size_t at, const char* field, Warnings& warnings) {
    // With a count of 0 nothing is read through the reference, so an unexpected value is worth a
    // warning and not an error.
    if (r.u32(at) != base) {
        warnings.add(std::string(field) + " of an empty list is " + hex32(r.u32(at)) +
                     ", not the image base");
    }
}

InspectNode subscriptions(const MqttReader& r, Warnings& warnings) {
    InspectNode list = InspectNode::array();
    const std::uint32_t n = r.u32(layout::Topic_Filter_Count);
    // Returns before table() is called, because that would throw on a reference leading outside
    // the image, which an empty list merely warns about.
    if (n == 0) {
        check_empty_list(r, layout::Topic_Filters_Add, "Topic_Filters_Add", warnings);
        check_empty_list(r, layout::Topic_Filter_QoS_Add, "Topic_Filter_QoS_Add", warnings);
        check_empty_list(r, layout::Subscribe_Data_Add, "Subscribe_Data_Add", warnings);
        return list;
    }
    // A subscription is spread over three parallel tables that share one index: 12 bytes of
    // filter, 4 of QoS and 27 of record. All three are checked for n entries before the loop,
    // which also limits n to what the image can hold.
    const std::size_t filters =
        r.table(layout::Topic_Filters_Add, n, layout::string_size, "Topic_Filters_Add");
    const std::size_t qos = r.table(layout::Topic_Filter_QoS_Add, n, 4, "Topic_Filter_QoS_Add");
    const std::size_t records =
        r.table(layout::Subscribe_Data_Add, n, layout::subscribe_record_size, "Subscribe_Data_Add");
    for (std::size_t i = 0; i < n; ++i) {
        // For i = 2 the record starts at records + 54, its filter at filters + 24 and its QoS at
        // qos + 8.
        const std::size_t at = records + i * layout::subscribe_record_size;
        InspectNode& item = list.push(InspectNode::object());
        item.add("Topic_Filter", InspectNode::text(r.mqtt_string(filters + i * layout::string_size,
                                                                 indexed("Topic_Filters", i))));
        item.add("QoS", integer(r.u32(qos + 4 * i)));
        item.add("Position", integer(r.u32(at)));
        item.add("Length", integer(r.u32(at + 4)));
        // The type takes four bytes here but two in a publish record, so the two record readers
        // cannot share their offsets.
        const std::uint32_t type = r.u32(at + 8);
        item.add("Type_SubData", InspectNode::code(type, data_type_name(type)));
        item.add("Input_Template",
                 InspectNode::text(
                     r.plain_text(at + 12, indexed("Subscribe_Data", i, "Input_Template_Add"))));
        item.add("Output_Template",
                 InspectNode::text(
                     r.plain_text(at + 16, indexed("Subscribe_Data", i, "Output_Template_Add"))));
        // These three fields fill the record's last 7 bytes, 20 to 26. They appear in the output
        // only as this warning, which does not give their values.
        if (r.u32(at + 20) != 0 || r.u16(at + 24) != 0 || r.u8(at + 26) != 0) {
            warnings.add(indexed("Subscribe_Data", i) + ": IP_Address, Port and Proto are not 0");
        }
    }
    return list;
}

InspectNode publish_topics(const MqttReader& r, Warnings& warnings) {
    InspectNode list = InspectNode::array();
    const std::uint32_t m = r.u32(layout::Publish_Topic_Count);
    if (m == 0) {
        check_empty_list(r, layout::Publish_Data_Add, "Publish_Data_Add", warnings);
        return list;
    }
    // Checked apart from the table's extent, since a large enough image could hold more than 100
    // records of 49 bytes and would pass that test.
    if (m > layout::max_publish_topics) {
        throw InspectError("Publish_Topic_Count: " + std::to_string(m) + " is more than the " +
                           std::to_string(layout::max_publish_topics) +
                           " entries of the publish table");
    }
    const std::size_t records =
        r.table(layout::Publish_Data_Add, m, layout::publish_record_size, "Publish_Data_Add");
    for (std::size_t i = 0; i < m; ++i) {
        // Records are packed without padding, so the one-byte Retained at 16 puts the four-byte
        // QoS at 17 and every later field at an odd offset. The offsets below must follow the
        // writer's field order exactly; the last field, Options at 45, ends at 49.
        const std::size_t at = records + i * layout::publish_record_size;
        InspectNode& item = list.push(InspectNode::object());
        item.add("Description",
                 InspectNode::text(r.plain_text(at, indexed("Publish_Data", i, "Desc_Add"))));
        item.add("Publish_Topic", InspectNode::text(r.mqtt_string(
                                      at + 4, indexed("Publish_Data", i, "Publish_Topic"))));
        item.add("Retained", integer(r.u8(at + 16)));
        item.add("QoS", integer(r.u32(at + 17)));
        item.add("Input_Template", InspectNode::text(r.plain_text(
                                       at + 21, indexed("Publish_Data", i, "Input_Template_Add"))));
        item.add("Output_Template",
                 InspectNode::text(
                     r.plain_text(at + 25, indexed("Publish_Data", i, "Output_Template_Add"))));
        const std::uint32_t position = r.u32(at + 33);
        // The node carries the raw number along with the name, so a position in the unnamed gap
        // still shows its value.
        item.add("Position", InspectNode::code(position, publish_channel(position)));
        item.add("Length", integer(r.u16(at + 37)));
        const std::uint32_t type = r.u16(at + 39);
        item.add("Type_Data", InspectNode::code(type, data_type_name(type)));
        item.add("Timer", integer(r.u32(at + 41)));
        item.add("Options", flag_node(r.u32(at + 45), option_names, Format::hex32));
        // The source address at 29 lies between the output template and Position. It is not added
        // to the item, and a non-zero value shows up only as a warning.
        if (r.u32(at + 29) != 0) {
            warnings.add(indexed("Publish_Data", i) + ": Source_IP_Address is not 0");
        }
    }
    return list;
}

InspectNode decode(const MqttReader& r) {
    // One collector is handed to each section that can warn. An InspectError thrown by any section
    // leaves this function at once, so tree and warnings are dropped together and no partial tree
    // is returned.
    Warnings warnings;
    InspectNode tree = InspectNode::object();
    tree.add("bank", InspectNode::integer(2));
    tree.add("size", InspectNode::integer(static_cast<std::int64_t>(r.size())));
    tree.add("base", InspectNode::integer(base, Format::hex32));
    tree.add("Mode", integer(r.u32(layout::Mode)));
    tree.add("Time_Poll", integer(r.u32(layout::Time_Poll)));
    tree.add("Server_Address",
             InspectNode::text(r.plain_text(layout::Server_Address_Add, "Server_Address_Add")));
    tree.add("Server_Port", integer(r.u16(layout::Server_Port)));
    tree.add("Connect_Data", connect_data(r, warnings));
    add_tls(tree, r);
    tree.add("NTP_Server_Address", InspectNode::text(r.plain_text(layout::NTP_Server_Address_Add,
                                                                  "NTP_Server_Address_Add")));
    tree.add("NTP_Server_Poll", integer(r.u32(layout::NTP_Server_Poll)));
    tree.add("onconnectFlag", integer(r.u8(layout::onconnectFlag)));
    // As with the will, the child is filled through its reference before anything more is added to
    // tree.
    InspectNode& onconnect = tree.add("onconnect", InspectNode::object());
    onconnect.add("topicName", InspectNode::text(r.mqtt_string(layout::onconnect_topicName,
                                                               "onconnect.topicName")));
    onconnect.add("conn_message", InspectNode::text(r.mqtt_string(layout::onconnect_conn_message,
                                                                  "onconnect.conn_message")));
    onconnect.add("reteined", integer(r.u8(layout::onconnect_reteined)));
    onconnect.add("qos", integer(r.u8(layout::onconnect_qos)));
    tree.add("topic_answer_dali",
             InspectNode::text(r.mqtt_string(layout::topic_answer_dali, "topic_answer_dali")));
    // The count is added here for display; subscriptions reads it again from the image and
    // validates it against the tables.
    tree.add("Topic_Filter_Count", integer(r.u32(layout::Topic_Filter_Count)));
    tree.add("subscriptions", subscriptions(r, warnings));
    tree.add("Publish_Topic_Count", integer(r.u32(layout::Publish_Topic_Count)));
    tree.add("publish_topics", publish_topics(r, warnings));
    // Must follow the last section, or warnings raised after it would be missing from the tree.
    warnings.attach_to(tree);
    return tree;
}

} // namespace

// Tests the image as a whole before any field is decoded. The checks throw inside the guarded
// lambda, so their errors take the same way out as those from the decoder.
InspectResult inspect_bank2(std::span<const std::uint8_t> bytes, const InspectOptions& options) {
    return decode_guarded([&] {
        // Comes first because the test of the zero byte below indexes offset 212 directly. It also
        // ensures that every fixed field lies inside the image, as the last of them ends at 211.
        if (bytes.size() < layout::pool_start) {
            throw InspectError(
                "bank 2 must hold at least the " + std::to_string(layout::pool_start) +
                " bytes of its fixed block; this file has " + std::to_string(bytes.size()));
        }
        // Images are filled up to a multiple of 4 when written. Together with the minimum of 213
        // bytes, this makes 216 the shortest length accepted.
        if (bytes.size() % 4 != 0) {
            throw InspectError("bank 2 must be a multiple of 4 bytes long; this file has " +
                               std::to_string(bytes.size()));
        }
        if (bytes.size() > memory_map::mqtt_image_max_size) {
            throw InspectError("bank 2 has " + std::to_string(bytes.size()) + " bytes; at most " +
                               std::to_string(memory_map::mqtt_image_max_size) +
                               " fit below the DALI image");
        }
        // References to empty texts lead to this byte. If it were not zero, they would all read on
        // into the text pool that starts at 213.
        if (bytes[layout::empty_text_offset] != 0) {
            throw InspectError("the shared empty text at offset " +
                               std::to_string(layout::empty_text_offset) + " is not a zero byte");
        }
        // The temporary reader lives until decode returns, which covers every use of it.
        return decode(MqttReader(bytes, options));
    });
}

} // namespace corvane::core
