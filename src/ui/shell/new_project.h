#pragma once

#include "core/common/prompter.h"
#include "core/shell/app_state.h"
#include "ui/common/language_aware.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

// Asks for the name of a new configuration, creates its folder and makes it the active project.
class TFNew_Project : public QDialog, public LanguageAware {
public:
    TFNew_Project(core::AppState& state, core::Prompter& prompter, QWidget* parent);
    void Set_Lang() override;
    void Btn_OKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::AppState& state_;
    core::Prompter& prompter_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* E_New_Proj = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
