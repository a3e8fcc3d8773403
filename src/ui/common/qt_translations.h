#pragma once

#include <memory>
#include <string_view>

class QTranslator;

namespace corvane::ui {

// The toolkit's own words, the Yes and No of a question and the standard dialogs, in the
// language the installer chose. The language files hold only the program's texts; these come
// from the toolkit's translations installed on the machine. A language they do not cover, or a
// machine without them, keeps the toolkit's English.
class QtTranslations {
public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Replaces the installed translation with the one for this language file's language; true
    // when one was found and installed.
    bool follow(std::string_view language_name);

private:
    std::unique_ptr<QTranslator> translator_;
};

} // namespace corvane::ui
