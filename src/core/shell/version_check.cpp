#include "core/shell/version_check.h"

#include "core/common/number_parser.h"
#include "core/common/product.h"
#include "core/common/text_util.h"

#include <algorithm>
#include <optional>
#include <string>

namespace corvane::core {

namespace {

// Bytes in the UTF-8 sequence that starts with this byte; a stray byte counts as one.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

int Conv_Version(std::string_view Ver_str) {
    const std::size_t blank = Ver_str.find(' ');
    const std::string_view s =
        trim(blank == std::string_view::npos ? Ver_str : Ver_str.substr(blank + 1));

    // Characters, not bytes: the reply may carry any text, and the second one is skipped whole.
    std::string digits;
    std::size_t pos = 0;
    for (int index = 1; index <= 5; ++index) {
        if (pos >= s.size()) return -1;
        const std::size_t length =
            std::min(sequence_length(static_cast<unsigned char>(s[pos])), s.size() - pos);
        if (index != 2) digits.append(s.substr(pos, length));
        pos += length;
    }
    const std::optional<std::int32_t> value = parse_int(digits);
    return value ? *value : -1;
}

bool newer_version_in_reply(std::string_view response) {
    const std::string r = to_upper_ascii(trim(response));
    if (r.empty() || r == "VER. 0.000") return false;
    const int local = Conv_Version(Software_Version);
    const int remote = Conv_Version(trim(response));
    return local != -1 && remote != -1 && remote > local;
}

} // namespace corvane::core
