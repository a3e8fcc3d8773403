#pragma once

#include "core/common/prompter.h"
#include "core/common/result.h"
#include "core/common/text_table.h"
#include "ui/common/language_aware.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

// Asks for the name of a new configuration and has it created; a refused name is shown and the
// dialog stays open.
class TFNew_Project : public QDialog, public LanguageAware {
public:
    // Creates the project of a name, and makes it the active one.
    using CreateProject = std::function<core::Result<>(const std::string& name)>;

    TFNew_Project(const core::TextTable& texts, core::Prompter& prompter, CreateProject create,
                  QWidget* parent);
    void Set_Lang() override;
    void Btn_OKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const core::TextTable& texts_;
    core::Prompter& prompter_;
    CreateProject create_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* E_New_Proj = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
