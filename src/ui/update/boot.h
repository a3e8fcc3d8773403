#pragma once

#include "core/update/boot_model.h"
#include "ui/common/language_aware.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace corvane::ui {

class InputDiscarder;
class TFMonitor;
class UpdateOutcomePanel;

// The prompter the update dialog hands its model. While the check and the job's writing run,
// the dialog drops all input; a message shown meanwhile first drops what queued up before it, so
// a stray click can never answer it, and then lets input through until it is answered.
class RunPrompter : public core::Prompter {
public:
    explicit RunPrompter(core::Prompter& shown) : shown_(shown) {}
    InputDiscarder* discarder = nullptr; // set while an update runs

    void error(std::string_view text) override;
    void warning(std::string_view text) override;
    void info(std::string_view text) override;
    bool ask(std::string_view text) override;
    bool ask_default_no(std::string_view text) override;

private:
    template <typename Show> auto answered(Show show);
    core::Prompter& shown_;
};

// The update dialog: the device's address, what to update, and the button that checks the
// device, writes the updater job and runs the updater. The updater is waited for on a thread of
// its own; meanwhile the dialog goes on with its own event loop, shows how long it has waited,
// and has its controls off. (TFBoot: the update hands the converter's boot loader its new
// firmware and banks.)
class TFBoot : public QDialog, public LanguageAware {
public:
    TFBoot(const core::TextTable& texts, core::EchoClient* echo, core::Clock& clock,
           core::Prompter& prompter, core::BootModel::StartProgram start_program,
           core::BootModel::Remember remember, QWidget* parent);
    // Closing the program while the updater runs: stops waiting for it (it goes on by itself)
    // and keeps the copy of what was handed over, as after a wait that ran out.
    ~TFBoot() override;

    // The remembered choices and the folders of the update. Set before showing.
    void set_inputs(core::UpdateInputs inputs) { inputs_ = std::move(inputs); }
    // The publish monitor that Monitor opens on the project once an update has run.
    void set_monitor(TFMonitor* monitor) { monitor_ = monitor; }

    // Outcome of the last echo request (see core::PingCheck).
    int ping_res() const { return model_.ping.ping_res; }
    // True while the updater started by Execute is waited for.
    bool update_running() const { return run_.has_value(); }

    void Set_Lang() override;
    void FormShow();
    bool Send_Ping();
    // The update button: runs the check, writes the job and starts the updater. Execute stays
    // off from the click until the outcome has been shown for a moment (core::rerun_guard_ms).
    void Btn_UpdateClick();
    // The dialog cannot be closed from the click on Execute until the outcome is shown.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::AddressBoxes boxes() const;
    // Turns the address, the options and Cancel off or back on.
    void set_choices_enabled(bool enabled);
    // The timer's turn while an update runs: shows how long the updater has been waited for,
    // shows its outcome once the run is over, and ends the update once the outcome has been
    // shown for core::rerun_guard_ms on the clock.
    void poll_update();
    void end_update();
    // Shows the wait, or the outcome of the last run, below the choices; neither when there is
    // none.
    void show_outcome();
    // Monitor is on once the outcome of a run is shown and the project can be watched; it is
    // then offered as the next step. Returns whether it is offered.
    bool offer_monitor();

    const core::TextTable& texts_;
    core::Clock& clock_;
    RunPrompter prompter_;
    core::BootModel model_;
    core::UpdateInputs inputs_;
    std::optional<core::UpdaterRun> run_;
    std::optional<core::UpdateOutcome> outcome_;
    std::optional<std::int64_t> outcome_shown_at_; // on the clock, while Execute stays off
    std::int64_t waited_seconds_shown_ = -1;
    bool updating_ = false;
    QPointer<QWidget> focus_before_;
    QTimer* update_poll_ = nullptr;
    TFMonitor* monitor_ = nullptr;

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
    QLabel* L_Wait = nullptr;
    QLabel* L_Next = nullptr;
    QPushButton* Btn_Monitor = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Update = nullptr;
};

} // namespace corvane::ui
