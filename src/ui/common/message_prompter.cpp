#include "ui/common/message_prompter.h"

#include "core/common/product.h"
#include "ui/common/qt_text.h"

#include <QApplication>
#include <QMessageBox>

namespace corvane::ui {

namespace {

QMessageBox::StandardButton
show(QMessageBox::Icon icon, std::string_view text, QMessageBox::StandardButtons buttons,
     QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    QMessageBox box(icon, qs(core::Software_Code), qs(text), buttons, QApplication::activeWindow());
    // ask_default_no passes No here, so Escape, or Enter as the box opens, gives false. ask passes
    // NoButton and leaves both choices to Qt.
    if (default_button != QMessageBox::NoButton) {
        box.setDefaultButton(default_button);
        box.setEscapeButton(default_button);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void MessageBoxPrompter::error(std::string_view text) {
    show(QMessageBox::Critical, text, QMessageBox::Ok);
}

void MessageBoxPrompter::warning(std::string_view text) {
    show(QMessageBox::Warning, text, QMessageBox::Ok);
}

void MessageBoxPrompter::info(std::string_view text) {
    show(QMessageBox::Information, text, QMessageBox::Ok);
}

bool MessageBoxPrompter::ask(std::string_view text) {
    return show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool MessageBoxPrompter::ask_default_no(std::string_view text) {
    return show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace corvane::ui
