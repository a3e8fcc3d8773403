#pragma once

#include "core/common/clock.h"
#include "core/common/prompter.h"
#include "core/shell/shell.h"
#include "core/shell/version_check.h"
#include "core/shell/version_timer.h"
#include "core/update/echo_client.h"
#include "core/update/program_wait.h"
#include "core/update/start_program.h"
#include "ui/common/event_loop_clock.h"
#include "ui/common/language_aware.h"
#include "ui/common/qt_translations.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QFrame;
class QLabel;
class QPushButton;

namespace corvane::ui {

class TFNew_Project;
class TFOpenConf;
class TFAbout;
class TFBoot;

// What the main window uses of the world outside it.
struct ShellServices {
    core::Prompter* prompter = nullptr;
    core::ProgramStarter* starter = nullptr;
    core::Clock* clock = nullptr; // the waits of Start_Program and the version-check timer
    core::VersionCheck* version_check = nullptr; // none: no check is made
    std::function<bool(const std::string&)> open_url;
    std::string web_host;
    core::EchoClient* echo_client = nullptr; // the update dialog's reachability check
};

// The windows the main window opens; a window not built yet is null and its button opens nothing.
struct ShellWindows {
    TFNew_Project* new_project = nullptr;
    TFOpenConf* open_conf = nullptr;
    TFAbout* about = nullptr;
    class TFSoftOptions* options = nullptr;
    QDialog* pargen = nullptr;
    QDialog* mqtt_set_topic = nullptr;
    QDialog* dali_access = nullptr;
    TFBoot* boot = nullptr;
    // Every window that takes texts from the table, in the order a change of language renews them.
    std::vector<LanguageAware*> language_order;
};

// The main window: the numbered steps of the workflow, the active project, and the state every
// other window reads. (TFCorvaneFirmWare: the window of the converter's firmware tool.)
class TFCorvaneFirmWare : public QWidget, public LanguageAware {
public:
    // Builds the window and runs the start-up: folders beside exe_dir, settings, language and
    // the remembered project.
    TFCorvaneFirmWare(const std::filesystem::path& exe_dir, ShellServices services);
    // The same with the folders of the run decided by the caller (portable or installed).
    TFCorvaneFirmWare(const core::AppFolders& folders, ShellServices services);
    ~TFCorvaneFirmWare() override;

    core::AppState& state() { return shell_.state(); }
    core::Shell& shell() { return shell_; }
    const ShellServices& services() const { return services_; }
    void set_windows(ShellWindows windows) { windows_ = std::move(windows); }
    const ShellWindows& windows() const { return windows_; }

    void Set_Lang() override;
    // Renews the texts of every window, in their fixed order.
    void Change_Language();
    // The toolkit's own words (Yes, No, the standard dialogs) follow the chosen language.
    void follow_language(const std::string& language) { qt_translations_.follow(language); }
    // Writes the settings file; a failure is shown, since the choices would otherwise be lost.
    bool Save_Setting();
    // Enables the version-check timer exactly when both internet options are on.
    void update_timer_state();

    void Btn_Click(QPushButton* button);
    void Create_New_Project();
    void Open_Project();
    void Update_Device();
    // Starts a program and waits for it, up to 150 s, showing how long it has waited. The
    // windows take no input meanwhile, but go on repainting. exit_code, when given, receives
    // the program's exit code if it ended within the wait; output the last part of what it
    // wrote. NomeSW is the program; tipo true starts it hidden.
    core::StartOutcome Start_Program(const std::filesystem::path& NomeSW,
                                     const std::vector<std::string>& Parameter, bool tipo,
                                     std::optional<int>* exit_code = nullptr,
                                     std::string* output = nullptr);
    // Starts a program and gives the wait for it, which runs on a thread of its own with the
    // starter and clock of the services, and leaves the caller's event loop alone. Null when
    // the window has no starter or no clock.
    std::unique_ptr<core::ProgramWait> start_program_wait(const std::filesystem::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          bool hidden);
    void Timer_UpdateTimer();
    // Runs the version check when the clock says it is due; the wake-up timer calls it.
    void poll_version_timer();
    void L_NorvikClick();

    // Shows the active project in the two configuration labels.
    void show_active_project();

    const core::VersionTimer& Timer_Update() const { return timer_update_; }
    QPushButton* button(const char* name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const core::AppFolders& folders);
    // Shows a failure the shell reports, in the words of the text table.
    void show_failure(const core::Failure& failure);
    void build_layout();
    core::Clock& clock() { return services_.clock ? *services_.clock : own_clock_; }
    void version_checked(bool newer);
    // Sets the wake-up for the moment the next version check is due.
    void arm_version_wakeup();

    core::Shell shell_;
    QtTranslations qt_translations_;
    ShellServices services_;
    ShellWindows windows_;
    EventLoopClock own_clock_; // when no clock is given
    core::VersionTimer timer_update_;
    QTimer* version_wakeup_ = nullptr;
    bool checking_version_ = false;
    bool waiting_for_program_ = false;
    bool centred_ = false;

    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* LL_Update = nullptr;
    QLabel* L_Begin = nullptr;
    QLabel* L_Name_Conf = nullptr;
    QLabel* L_Name_Conf_L2 = nullptr;
    QLabel* L_Step[8] = {};
    class ClickLabel* L_Norvik = nullptr;
    QPushButton* Btn_Info = nullptr;
    QPushButton* Btn_Opz = nullptr;
    QPushButton* Btn_Close = nullptr;
    QPushButton* Btn_New = nullptr;
    QPushButton* Btn_Open = nullptr;
    QPushButton* Btn_Prm_Gen = nullptr;
    QPushButton* Btn_MQTT_Set_Topic = nullptr;
    QPushButton* Btn_DALI_Access = nullptr;
    QPushButton* Btn_CreateBin = nullptr;
};

} // namespace corvane::ui
