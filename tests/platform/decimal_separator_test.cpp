// The user's decimal separator on Windows: the setting sDecimal of the user's regional
// settings (HKEY_CURRENT_USER\Control Panel\International, the profile section Intl).

#include "platform/decimal_separator.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace corvane::platform {
namespace {

// Checks Get_Decimal_Separator against the real registry value of the current user: the old
// setting is read, replaced by each test value in turn and written back at the end.
constexpr const wchar_t* international = L"Control Panel\\International";

std::optional<std::wstring> read_setting() {
    wchar_t value[16] = {};
    DWORD size = sizeof value;
    // The size is in bytes, 32 here; a longer value makes the call fail and gives nullopt.
    if (RegGetValueW(HKEY_CURRENT_USER, international, L"sDecimal", RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

void write_setting(const std::wstring& value) {
    // REG_SZ data includes the ending null, so "." takes (1 + 1) * 2 = 4 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, international, L"sDecimal", REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

TEST(DecimalSeparator, ReadFromTheUsersRegionalSettings) {
    const std::optional<std::wstring> before = read_setting();
    ASSERT_TRUE(before) << "no sDecimal in the user's regional settings";
    const struct {
        const wchar_t* setting;
        char separator;
    } cases[] = {{L".", '.'}, {L",", ','}, {L"\x066B", ','}, {L"", ','}};
    for (const auto& c : cases) {
        write_setting(c.setting);
        // EXPECT rather than ASSERT, so that a mismatch still reaches the restore below.
        EXPECT_EQ(Get_Decimal_Separator(), c.separator)
            << "sDecimal of " << std::wstring(c.setting).size() << " characters";
    }
    write_setting(*before);
}

} // namespace
} // namespace corvane::platform
