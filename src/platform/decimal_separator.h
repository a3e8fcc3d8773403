#pragma once

namespace corvane::platform {

// The user's decimal separator, "," or ".": from the user's locale, or on Windows from the
// profile setting Intl/sDecimal. Any other separator, or a setting that cannot be read, gives ",".
char Get_Decimal_Separator();

} // namespace corvane::platform
