#pragma once

#include "core/update/boot_model.h"
#include "ui/common/language_aware.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

class InputDiscarder;
class UpdateOutcomePanel;

// The prompter the update dialog hands its model. While an update runs, the dialog drops all
// input; a message shown meanwhile first drops what queued up before it, so a stray click can
// never answer it, and then lets input through until it is answered.
class RunPrompter : public core::Prompter {
public:
    explicit RunPrompter(core::Prompter& shown) : shown_(shown) {}
    InputDiscarder* discarder = nullptr; // set while an update runs

    void error(std::string_view text) override;
    void warning(std::string_view text) override;
    bool ask(std::string_view text) override;
    bool ask_default_no(std::string_view text) override;

private:
    template <typename Show> auto answered(Show show);
    core::Prompter& shown_;
};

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
    // The update button: runs the check and the update. Execute stays off, and all input is
    // dropped, from the click until the outcome has been shown for a moment.
    void Btn_UpdateClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::AddressBoxes boxes() const;
    // Shows the outcome of the last run below the choices, or hides that part when there is none.
    void show_outcome();
    // Keeps Execute off a moment longer after the outcome is shown (see core::rerun_guard_ms).
    void guard_after_outcome();

    const core::TextTable& texts_;
    core::Clock& clock_;
    RunPrompter prompter_;
    core::BootModel model_;
    core::UpdateInputs inputs_;
    std::optional<core::UpdateOutcome> outcome_;
    bool updating_ = false;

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
    UpdateOutcomePanel* P_Result = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Update = nullptr;
};

} // namespace corvane::ui
