/*
 * Keeps at most one Qt translator installed in the application and swaps it when the language
 * changes.
 */
#include "ui/common/qt_translations.h"

#include "core/text/language_locale.h"
#include "ui/common/qt_text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace corvane::ui {

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

bool QtTranslations::follow(std::string_view language_name) {
    // The old translator goes first, so English or a failed load leaves Qt's built-in texts, not
    // the previous language.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    const std::string_view code = core::language_code(language_name);
    if (code.empty() || code == "en") return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load("qtbase_" + qs(code), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // The application does not own an installed translator, so it is kept here until removed.
    translator_ = std::move(translator);
    return true;
}

} // namespace corvane::ui
