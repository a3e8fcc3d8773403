#include "core/commsettings/pargen_check.h"

#include "core/common/number_parser.h"
#include "core/common/xml_writer.h"

#include <string>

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

// Four bytes of an address, texts first, first + 1, ... in order.
int check_bytes(const ParGenModel& m, const std::string& prefix, int first_text) {
    for (int i = 0; i < 4; ++i)
        if (!in_range(checked_value(m, prefix + std::to_string(i + 1)), 0, 255))
            return first_text + i;
    return 0;
}

bool valid_port(long long v) {
    return in_range(v, 0, 65535) && v != 10000;
}

// The text number of the first value out of range, or 0 when every value passes.
int first_out_of_range(const ParGenModel& m) {
    const auto first = [](std::initializer_list<int> results) {
        for (const int r : results)
            if (r != 0) return r;
        return 0;
    };
    int r = first({check_bytes(m, "Ethernet_IP", 576), check_bytes(m, "Ethernet_SM", 580)});
    if (r) return r;
    if (m.flag("Ethernet_EN_GAT") && (r = check_bytes(m, "Ethernet_GAT", 584))) return r;
    if (m.flag("Ethernet_EN_DNS") && (r = check_bytes(m, "Ethernet_DNS", 588))) return r;

    const int type = m.index("WiFi_Type");
    const bool address_block = type == 0 || (type == 1 && !m.flag("WiFi_IP_Auto")) || type == 2;
    if (address_block) {
        if ((r = first({check_bytes(m, "WiFi_IP", 592), check_bytes(m, "WiFi_SM", 596)}))) return r;
        if (m.flag("WiFi_EN_Gateway") && (r = check_bytes(m, "WiFi_GAT", 600))) return r;
        if (m.flag("WiFi_EN_DNS") && (r = check_bytes(m, "WiFi_DNS", 604))) return r;
    }
    if (!valid_port(checked_value(m, "WiFi_Port"))) return 608;

    const bool dhcp_block = type == 0 || m.flag("WiFi_EN_DHCP");
    if (dhcp_block) {
        if ((r = first(
                 {check_bytes(m, "WiFi_DHCP_First_IP", 609), check_bytes(m, "WiFi_DHCP_SM", 613)})))
            return r;
        if (!in_range(checked_value(m, "WiFi_Lease_Time"), 1, 99999999)) return 617;
    }
    if (!in_range(checked_value(m, "NTP_Poll_Time"), 0, 10000000)) return 618;
    if (!valid_port(checked_value(m, "DALI_CONSOLE_PORT"))) return 4149;
    return 0;
}

} // namespace

Result<> Controllo_Dati(const ParGenModel& model) {
    if (const int text = first_out_of_range(model); text != 0) return Failure(text);
    return {};
}

std::string_view element_with_forbidden_char(const ParGenModel& model) {
    for (const ParElement& e : par_elements)
        if (xml::holds_forbidden_xml_char(model.value(e.name))) return e.name;
    return {};
}

} // namespace corvane::core
