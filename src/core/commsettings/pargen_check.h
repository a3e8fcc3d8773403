#pragma once

#include "core/common/result.h"
#include "core/commsettings/pargen_file.h"

#include <optional>
#include <string>

namespace corvane::core {

// Where the checks first failed: the text of the message and the element of the value.
struct ParGenCheckFailure {
    int text;
    std::string element;
    bool operator==(const ParGenCheckFailure&) const = default;
};

// The checks of Controllo_Dati, as the place of the first failure; std::nullopt when all pass.
std::optional<ParGenCheckFailure> first_failure(const ParGenModel& model);

// Checks the values before they are written: the Ethernet, Wi-Fi, NTP and DALI numbers against
// their ranges, in a fixed order, then the MQTT port and keep-alive against their fields. The
// failure of the first value out of range is the text that names it. A value that is not a whole
// decimal integer fails every range. (Controllo_Dati: "data check", the name it has always had.)
Result<> Controllo_Dati(const ParGenModel& model);

// The first element, in the file's order, whose value holds a character XML cannot keep (a
// control character other than tab, line feed and carriage return); empty when none does.
std::string_view element_with_forbidden_char(const ParGenModel& model);

} // namespace corvane::core
