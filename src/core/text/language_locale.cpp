#include "core/text/language_locale.h"

#include "core/common/text_util.h"

#include <array>

namespace corvane::core {

namespace {

struct Known {
    std::string_view code;
    std::string_view own_name;
    std::string_view english_name;
};

// The languages the toolkit's translations cover, by the names a language file is likely to
// carry. ASCII letters are compared without regard to case.
constexpr std::array<Known, 16> known = {{
    {"en", "English", "English"},
    {"de", "Deutsch", "German"},
    {"it", "Italiano", "Italian"},
    {"fr", "Français", "French"},
    {"es", "Español", "Spanish"},
    {"pt", "Português", "Portuguese"},
    {"nl", "Nederlands", "Dutch"},
    {"da", "Dansk", "Danish"},
    {"sv", "Svenska", "Swedish"},
    {"fi", "Suomi", "Finnish"},
    {"pl", "Polski", "Polish"},
    {"cs", "Čeština", "Czech"},
    {"sk", "Slovenčina", "Slovak"},
    {"hu", "Magyar", "Hungarian"},
    {"tr", "Türkçe", "Turkish"},
    {"ru", "Русский", "Russian"},
}};

} // namespace

std::string_view language_code(std::string_view language_name) {
    const std::string name = to_upper_ascii(trim(language_name));
    for (const Known& k : known)
        if (name == to_upper_ascii(k.own_name) || name == to_upper_ascii(k.english_name))
            return k.code;
    return {};
}

} // namespace corvane::core
