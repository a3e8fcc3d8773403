#include "core/commsettings/pargen_check.h"

#include "core/common/number_parser.h"
#include "core/common/xml_writer.h"
#include "core/fleet/placeholder.h"
#include "core/image/number_fields.h"

#include <optional>
#include <string>
#include <utility>

namespace corvane::core {

namespace {

// The value as the checks read it: the same strict parse the compiler uses, -1 for anything
// that is not an integer.
long long checked_value(const ParGenModel& m, const std::string& name) {
    const auto n = parse_int(m.value(name));
    return n ? *n : -1;
}

bool in_range(long long v, long long lo, long long hi) {
    return v >= lo && v <= hi;
}

bool valid_port(long long v) {
    return in_range(v, 0, 65535) && v != 10000;
}

// A template's placeholder passes every check: the project made from it is checked with its
// value.
bool placeholder(const ParGenModel& m, const std::string& name) {
    return fleet::holds_placeholder(m.value(name));
}

// The checks in their order; the first that fails is kept.
class Checks {
public:
    explicit Checks(const ParGenModel& m) : m_(m) {}

    // Four bytes of an address, the elements prefix1 to prefix4, texts first, first + 1, ...
    void bytes(const std::string& prefix, int first_text) {
        for (int i = 0; i < 4; ++i)
            range(prefix + std::to_string(i + 1), 0, 255, first_text + i);
    }
    void range(const std::string& element, long long lo, long long hi, int text) {
        if (!failure_ && !placeholder(m_, element) && !in_range(checked_value(m_, element), lo, hi))
            failure_ = ParGenCheckFailure{text, element};
    }
    void port(const std::string& element, int text) {
        if (!failure_ && !placeholder(m_, element) && !valid_port(checked_value(m_, element)))
            failure_ = ParGenCheckFailure{text, element};
    }
    // A value the converter would receive other than typed: out of its field's range, or not
    // a number. Empty passes: the compiler gives it the field's default.
    void typed(const NumberField& field) {
        if (!failure_ && !arrives_as_typed(field, m_.value(field.name)))
            failure_ = ParGenCheckFailure{field.window_text, std::string(field.name)};
    }
    std::optional<ParGenCheckFailure> result() && { return std::move(failure_); }

private:
    const ParGenModel& m_;
    std::optional<ParGenCheckFailure> failure_;
};

} // namespace

std::optional<ParGenCheckFailure> first_failure(const ParGenModel& m) {
    Checks c(m);
    c.bytes("Ethernet_IP", 576);
    c.bytes("Ethernet_SM", 580);
    if (m.flag("Ethernet_EN_GAT")) c.bytes("Ethernet_GAT", 584);
    if (m.flag("Ethernet_EN_DNS")) c.bytes("Ethernet_DNS", 588);

    const int type = m.index("WiFi_Type");
    const bool address_block = type == 0 || (type == 1 && !m.flag("WiFi_IP_Auto")) || type == 2;
    if (address_block) {
        c.bytes("WiFi_IP", 592);
        c.bytes("WiFi_SM", 596);
        if (m.flag("WiFi_EN_Gateway")) c.bytes("WiFi_GAT", 600);
        if (m.flag("WiFi_EN_DNS")) c.bytes("WiFi_DNS", 604);
    }
    c.port("WiFi_Port", 608);

    const bool dhcp_block = type == 0 || m.flag("WiFi_EN_DHCP");
    if (dhcp_block) {
        c.bytes("WiFi_DHCP_First_IP", 609);
        c.bytes("WiFi_DHCP_SM", 613);
        c.range("WiFi_Lease_Time", 1, 99999999, 617);
    }
    c.range("NTP_Poll_Time", 0, 10000000, 618);
    c.port("DALI_CONSOLE_PORT", 4149);
    c.typed(number_fields::MQTT_Server_Port);
    c.typed(number_fields::MQTT_Keep_Alive);
    return std::move(c).result();
}

Result<> Controllo_Dati(const ParGenModel& model) {
    if (auto failed = first_failure(model)) return Failure(failed->text);
    return {};
}

std::string_view element_with_forbidden_char(const ParGenModel& model) {
    for (const ParElement& e : par_elements)
        if (xml::holds_forbidden_xml_char(model.value(e.name))) return e.name;
    return {};
}

} // namespace corvane::core
