#pragma once

#include "core/update/boot_model.h"
#include "ui/common/language_aware.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

// The update dialog: the device's address, what to update, and the button that checks the
// device, writes the updater job and runs the updater.
class TFBoot : public QDialog, public LanguageAware {
public:
    TFBoot(const core::TextTable& texts, core::EchoClient* echo, core::Clock& clock,
           core::Prompter& prompter, core::BootModel::StartProgram start_program,
           core::BootModel::Remember remember, QWidget* parent);

    // The remembered choices and the folders of the update. Set before showing.
    void set_inputs(core::UpdateInputs inputs) { inputs_ = std::move(inputs); }

    // 1: the Ethernet form, the only one this model has. Set before showing.
    int Form_Type = 0;
    // Outcome of the last echo request (see core::PingCheck).
    int ping_res() const { return model_.ping.ping_res; }

    void Set_Lang() override;
    void FormShow();
    bool Send_Ping();
    void Btn_UpdateClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::AddressBoxes boxes() const;

    const core::TextTable& texts_;
    core::BootModel model_;
    core::UpdateInputs inputs_;

    QFrame* P_Title = nullptr;
    QFrame* P_IP_Address = nullptr;
    QFrame* P_Options = nullptr;
    QFrame* P_Button = nullptr;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* L_IP_Address = nullptr;
    QLineEdit* E_IP[4] = {};
    QLabel* L_Update_Option = nullptr;
    QComboBox* CB_Update_Options = nullptr;
    QCheckBox* CB_Update_Option_Read_Back = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Update = nullptr;
};

} // namespace corvane::ui
