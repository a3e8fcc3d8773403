#pragma once

#include <string_view>

namespace corvane::core {

// The ISO 639-1 code of a language file's language, from its name as the file is named
// ("Deutsch", "Italiano"), in the language itself or in English; empty when it is not known.
// It chooses the toolkit's own translations (the Yes and No of a question), which the language
// files do not hold.
std::string_view language_code(std::string_view language_name);

} // namespace corvane::core
