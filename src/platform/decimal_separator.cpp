/*
 * Reads the decimal separator from the platform's settings and lets core::decimal_separator_of
 * choose the result, so both builds follow one rule.
 */
#include "platform/decimal_separator.h"

#include "core/common/value_readers.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QLocale>
#include <QString>
#endif

#include <string>

namespace corvane::platform {

char Get_Decimal_Separator() {
#ifdef _WIN32
    // Holds three characters and the closing null.
    char setting[4] = {};
    GetProfileStringA("Intl", "sDecimal", "", setting, sizeof setting);
    return core::decimal_separator_of(setting);
#else
    const std::string setting = QLocale::system().decimalPoint().toStdString();
    return core::decimal_separator_of(setting);
#endif
}

} // namespace corvane::platform
