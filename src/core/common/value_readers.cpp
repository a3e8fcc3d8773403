#include "core/common/value_readers.h"

#include "core/common/number_parser.h"
#include "core/common/text_util.h"

namespace corvane::core {

IpAddressParts Split_IP_Address(std::string_view text) {
    IpAddressParts out;
    std::string_view rest = trim(text);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        // With fewer than three dots the parts found so far are returned and valid stays false.
        if (dot == std::string_view::npos) return out;
        out.parts[i] = std::string(trim(rest.substr(0, dot)));
        rest = trim(rest.substr(dot + 1));
    }
    // Further dots stay in the last part: "1.2.3.4.5" leaves "4.5" here.
    out.parts[3] = std::string(rest);
    out.valid = true;
    for (const std::string& part : out.parts) {
        const auto value = parse_int(part);
        if (!value || *value < 0 || *value > 255) out.valid = false;
    }
    return out;
}

FloatReading Text_To_Float(std::string_view text) {
    const auto value = parse_float(text);
    if (!value) return {};
    return {true, *value};
}

} // namespace corvane::core
