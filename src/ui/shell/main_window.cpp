#include "ui/shell/main_window.h"

#include "core/common/product.h"
#include "core/common/prompter.h"
#include "ui/common/click_label.h"
#include "ui/common/input_discarder.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"
#include "ui/shell/about.h"
#include "ui/shell/new_project.h"
#include "ui/shell/open_conf.h"
#include "ui/shell/program_wait_notice.h"
#include "ui/shell/soft_options.h"
#include "ui/update/boot.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

// How often the wait notice asks the wait on its thread how far it has come.
constexpr int program_poll_ms = 10;

} // namespace

TFCorvaneFirmWare::TFCorvaneFirmWare(const fs::path& exe_dir, ShellServices services)
    : TFCorvaneFirmWare(core::portable_folders(exe_dir), std::move(services)) {}

// services_ is filled before FormCreate runs, because the layout already reads the web host from
// it.
TFCorvaneFirmWare::TFCorvaneFirmWare(const core::AppFolders& folders, ShellServices services)
    : services_(std::move(services)) {
    setObjectName("FCorvaneFirmWare");
    FormCreate(folders);
}

TFCorvaneFirmWare::~TFCorvaneFirmWare() = default;

// The order matters. The widgets must exist before Set_Lang writes to them, the shell must have
// started before its language, texts and options are read, and version_wakeup_ must exist before
// update_timer_state, which reaches it through arm_version_wakeup without a null check.
void TFCorvaneFirmWare::FormCreate(const core::AppFolders& folders) {
    build_layout();
    shell_.start(folders);
    follow_language(shell_.state().Language_Name);

    version_wakeup_ = new QTimer(this);
    version_wakeup_->setObjectName("Timer_Update");
    // Single shot, because each firing either starts a check or arms the next wake-up itself.
    version_wakeup_->setSingleShot(true);
    connect(version_wakeup_, &QTimer::timeout, this, [this] { poll_version_timer(); });
    update_timer_state();

    setWindowTitle(qs(core::Main_Window_Title));
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Desc->setText(qs(core::Model_Description));
    L_SW_Code->adjustSize();
    L_SW_Desc->adjustSize();
    Set_Lang();
}

// Without a prompter the failure is dropped silently.
void TFCorvaneFirmWare::show_failure(const core::Failure& failure) {
    if (services_.prompter) core::show_error(*services_.prompter, shell_.texts(), failure);
}

void TFCorvaneFirmWare::build_layout() {
    apply_window_style(this);
    // CustomizeWindowHint drops the default title bar buttons, so only the title and the close box
    // asked for here remain; the window has a fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    L_SW_Code = make_label(this, "L_SW_Code", 16, 8, header_grey, 24);
    L_SW_Desc = make_label(this, "L_SW_Desc", 16, 42, header_grey, 0, true);

    LL_Update = make_label(this, "LL_Update", 208, 19, body_text);
    LL_Update->setTextFormat(Qt::RichText);
    LL_Update->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With external links left off, QLabel emits linkActivated instead of opening the link itself,
    // so the address goes through services_.open_url.
    LL_Update->setOpenExternalLinks(false);
    LL_Update->hide();
    connect(LL_Update, &QLabel::linkActivated, this, [this](const QString& link) {
        if (services_.open_url) services_.open_url(utf8(link));
    });

    // Returns the button it connects, so creation, connection and assignment to the member fit in
    // one expression. The button is captured by value and tells Btn_Click which one was pressed.
    const auto clicked = [this](QPushButton* b) {
        connect(b, &QPushButton::clicked, this, [this, b] { Btn_Click(b); });
        return b;
    };
    Btn_Info =
        clicked(make_icon_button(this, "Btn_Info", 516, 8, QStyle::SP_MessageBoxInformation));
    Btn_Opz = clicked(make_icon_button(this, "Btn_Opz", 574, 8, QStyle::SP_FileDialogDetailedView));
    Btn_Close = clicked(make_icon_button(this, "Btn_Close", 632, 8, QStyle::SP_DialogCloseButton));

    L_Begin = make_label(this, "L_Begin", 16, 84, header_grey, 0, true);
    auto* shape2 = new QFrame(this);
    shape2->setObjectName("Shape2");
    shape2->setGeometry(80, 70, 348, 36);
    shape2->setStyleSheet("#Shape2 { border: 1px solid silver; background: transparent; }");
    L_Name_Conf = make_label(this, "L_Name_Conf", 87, 75, header_grey);
    L_Name_Conf_L2 = make_label(this, "L_Name_Conf_L2", 87, 88, header_grey);

    // Rows are 44 pixels apart from 112, and a label is given a y 16 pixels below its row's top.
    // For the third step (i = 2) the row starts at 112 + 88 = 200 and the label at 216.
    const int first_top = 112;
    const int pitch = 44;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "L_Step_" + std::to_string(i + 1);
        L_Step[i] =
            make_label(this, name.c_str(), 16, first_top + pitch * i + 16, header_grey, 0, true);
        // Only the first five steps have a row of buttons. Labels 6 to 8 stay hidden, though
        // Set_Lang still fills them.
        if (i >= 5) L_Step[i]->hide();
    }
    Btn_New = clicked(make_step_button(this, "Btn_New", 80, first_top, QStyle::SP_FileIcon));
    Btn_Open =
        clicked(make_step_button(this, "Btn_Open", 258, first_top, QStyle::SP_DialogOpenButton));
    Btn_Prm_Gen = clicked(
        make_step_button(this, "Btn_Prm_Gen", 80, first_top + pitch, QStyle::SP_ComputerIcon));
    Btn_MQTT_Set_Topic = clicked(make_step_button(
        this, "Btn_MQTT_Set_Topic", 80, first_top + 2 * pitch, QStyle::SP_FileDialogListView));
    Btn_DALI_Access = clicked(make_step_button(this, "Btn_DALI_Access", 80, first_top + 3 * pitch,
                                               QStyle::SP_DialogApplyButton));
    Btn_CreateBin = clicked(
        make_step_button(this, "Btn_CreateBin", 80, first_top + 4 * pitch, QStyle::SP_ArrowUp));

    L_Norvik = new ClickLabel(this);
    L_Norvik->setObjectName("L_Norvik");
    QFont bold = font();
    bold.setBold(true);
    L_Norvik->setFont(bold);
    QPalette grey = L_Norvik->palette();
    grey.setColor(QPalette::WindowText, header_grey);
    L_Norvik->setPalette(grey);
    L_Norvik->setCursor(Qt::PointingHandCursor);
    L_Norvik->setText(qs(services_.web_host));
    // The label must take its final size first, since the position below depends on its width. A
    // width of 100 leaves it at x = 565, while 150 puts it at 694 - 10 - 150 = 534.
    L_Norvik->adjustSize();
    // A long host name moves left rather than running past the window's edge.
    L_Norvik->move(std::min(565, 694 - 10 - L_Norvik->width()), L_Step[4]->y());
    L_Norvik->on_click = [this] { L_NorvikClick(); };

    auto* shape1 = new QFrame(this);
    shape1->setObjectName("Shape1");
    shape1->setGeometry(10, Btn_CreateBin->y() + 51, 674, 1);
    shape1->setStyleSheet("#Shape1 { background: black; }");

    // The height follows the last button row, as the separator line does, so adding or moving a
    // row shifts both.
    setFixedSize(694, Btn_CreateBin->y() + 152);
}

void TFCorvaneFirmWare::Set_Lang() {
    const core::TextTable& t = shell_.texts();
    // A text index of -1 marks a button that shows only an icon: it gets the hint as its tooltip
    // and no caption.
    const auto caption = [&](QPushButton* b, int text, int hint) {
        if (text >= 0)
            set_caption(b, qs(t[text]), qs(t[hint]));
        else
            b->setToolTip(qs(t[hint]));
    };
    caption(Btn_New, 15, 22);
    caption(Btn_Open, 16, 23);
    caption(Btn_Prm_Gen, 20, 24);
    caption(Btn_MQTT_Set_Topic, 21, 25);
    caption(Btn_DALI_Access, 71, 72);
    caption(Btn_CreateBin, 17, 26);
    caption(Btn_Info, -1, 12);
    caption(Btn_Opz, -1, 13);
    caption(Btn_Close, -1, 14);
    L_Begin->setText(qs(t[0]));
    L_Begin->adjustSize();
    for (int i = 0; i < 8; ++i) {
        L_Step[i]->setText(qs(t[i + 1]));
        L_Step[i]->adjustSize();
    }
    // The two configuration labels also take words from the table, so they are renewed with the
    // rest.
    show_active_project();
}

void TFCorvaneFirmWare::show_active_project() {
    const core::TextTable& t = shell_.texts();
    if (shell_.state().project_active()) {
        L_Name_Conf->setText(qs(t[11]));
        L_Name_Conf_L2->setText(qs(shell_.state().Name_Project));
    } else {
        L_Name_Conf->setText(qs(t[9]));
        L_Name_Conf_L2->setText(qs(t[10]));
    }
    L_Name_Conf->adjustSize();
    L_Name_Conf_L2->adjustSize();
}

// The main window is renewed here only if it is itself in language_order.
void TFCorvaneFirmWare::Change_Language() {
    for (LanguageAware* window : windows_.language_order)
        window->Set_Lang();
}

bool TFCorvaneFirmWare::Save_Setting() {
    const core::Result<> saved = shell_.save_settings();
    if (!saved) show_failure(saved.failure());
    return saved.ok();
}

// When a check is wanted but one is already running, timer_update_ is left as it is, which is
// disabled since Timer_UpdateTimer. The wake-up is then brought into line with it in every case.
void TFCorvaneFirmWare::update_timer_state() {
    // While a check runs the timer stays off; the check's end switches it on again.
    if (!shell_.version_timer_wanted())
        timer_update_.disable();
    else if (!checking_version_)
        timer_update_.enable(clock().now_ms());
    arm_version_wakeup();
}

// timer_update_ holds when a check is due; version_wakeup_ only wakes the event loop for it.
void TFCorvaneFirmWare::arm_version_wakeup() {
    if (!timer_update_.enabled()) {
        version_wakeup_->stop();
        return;
    }
    // QTimer takes an int, so a longer wait is cut to 2147483647 ms, about 24.8 days. That wake-up
    // comes too early, and poll_version_timer simply arms the next one.
    const std::int64_t remaining = timer_update_.remaining_ms(clock().now_ms());
    version_wakeup_->start(
        static_cast<int>(std::min<std::int64_t>(remaining, std::numeric_limits<int>::max())));
}

void TFCorvaneFirmWare::poll_version_timer() {
    // A wake-up may come a little early; the clock decides.
    if (timer_update_.due(clock().now_ms()))
        Timer_UpdateTimer();
    else
        arm_version_wakeup();
}

// Looks the button up by object name, nested children included; the result is null when no button
// matches.
QPushButton* TFCorvaneFirmWare::button(const char* name) const {
    return findChild<QPushButton*>(name);
}

// New, Open, Close, Info and Options work without a project, so they are handled before the
// project check. A button added below that check is refused whenever project_step_allowed fails.
void TFCorvaneFirmWare::Btn_Click(QPushButton* b) {
    if (b == Btn_New) return Create_New_Project();
    if (b == Btn_Open) return Open_Project();
    if (b == Btn_Close) {
        close();
        return;
    }
    if (b == Btn_Info) {
        if (windows_.about) windows_.about->exec();
        return;
    }
    if (b == Btn_Opz) {
        if (!windows_.options) return;
        // The dialog starts from the options in force at each opening, so choices left over from a
        // cancelled showing do not return.
        windows_.options->set_choices(shell_.options());
        if (windows_.options->exec() == QDialog::Accepted) {
            shell_.apply_options(windows_.options->choices());
            // The result is not consulted: after a failed write, which Save_Setting shows, the
            // timer is still brought into line with the options.
            Save_Setting();
            update_timer_state();
        }
        return;
    }
    if (const core::Result<> allowed = shell_.project_step_allowed(); !allowed) {
        show_failure(allowed.failure());
        return;
    }
    const auto show_window = [](QDialog* window) {
        if (window) window->exec();
    };
    if (b == Btn_Prm_Gen) return show_window(windows_.pargen);
    if (b == Btn_MQTT_Set_Topic) return show_window(windows_.mqtt_set_topic);
    if (b == Btn_DALI_Access) return show_window(windows_.dali_access);
    if (b == Btn_CreateBin) return Update_Device();
}

// The dialog's own callback has already created the project and made it active by the time it is
// accepted, so only the labels need renewing. Open_Project differs: there the dialog just yields a
// name, and the shell opens it afterwards.
void TFCorvaneFirmWare::Create_New_Project() {
    if (windows_.new_project && windows_.new_project->exec() == QDialog::Accepted)
        show_active_project();
}

void TFCorvaneFirmWare::Open_Project() {
    if (!windows_.open_conf || windows_.open_conf->exec() != QDialog::Accepted) return;
    shell_.open_project(windows_.open_conf->Name_Conf());
    show_active_project();
}

void TFCorvaneFirmWare::Update_Device() {
    if (const core::Result<> built = shell_.build_bank_files(); !built) {
        show_failure(built.failure());
        return;
    }
    if (windows_.boot) {
        windows_.boot->set_inputs(shell_.update_inputs());
        windows_.boot->exec();
    }
}

core::StartOutcome TFCorvaneFirmWare::Start_Program(const fs::path& NomeSW,
                                                    const std::vector<std::string>& Parameter,
                                                    bool tipo, std::optional<int>* exit_code,
                                                    std::string* output) {
    const std::unique_ptr<core::ProgramWait> wait = start_program_wait(NomeSW, Parameter, tipo);
    if (!wait) return core::StartOutcome::not_started;
    ProgramWaitNotice notice(this, shell_.state().text(27));
    waiting_for_program_ = true;
    {
        // The caller wants the outcome before it goes on, so the windows are kept alive here
        // until the wait on its own thread is over.
        const InputDiscarder discard;
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(program_poll_ms);
        connect(&poll, &QTimer::timeout, &loop, [&] {
            notice.show_waited(wait->waited_ms());
            if (wait->finished()) loop.quit();
        });
        poll.start();
        loop.exec();
    }
    waiting_for_program_ = false;
    // The application quitting ends every event loop, this one before the wait is over: the
    // program then goes on by itself.
    if (!wait->finished()) wait->stop();
    core::ProgramRun run = wait->result();
    if (exit_code && run.outcome == core::StartOutcome::ended) *exit_code = run.exit_code;
    if (output && run.outcome != core::StartOutcome::not_started) *output = std::move(run.output);
    return run.outcome;
}

std::unique_ptr<core::ProgramWait>
TFCorvaneFirmWare::start_program_wait(const fs::path& program,
                                      const std::vector<std::string>& arguments, bool hidden) {
    if (!services_.starter || !services_.clock) return nullptr;
    return std::make_unique<core::ProgramWait>(*services_.starter, *services_.clock, program,
                                               arguments, hidden);
}

// The timer is disabled and the flag set before the check is asked for, because the answer can
// arrive within this very call: without a version_check, done(false) runs at once. version_checked
// then finds the state it is meant to undo.
void TFCorvaneFirmWare::Timer_UpdateTimer() {
    timer_update_.disable();
    checking_version_ = true;
    arm_version_wakeup();
    // The answer may come after the window is gone.
    const QPointer<TFCorvaneFirmWare> self(this);
    const auto done = [self](bool newer) {
        if (self) self->version_checked(newer);
    };
    if (services_.version_check)
        services_.version_check->Check_Version(done);
    else
        done(false);
}

void TFCorvaneFirmWare::version_checked(bool newer) {
    // Must be cleared before update_timer_state below, which would otherwise leave the timer
    // disabled, and no further check would come.
    checking_version_ = false;
    if (newer) {
        const QString link = qs(core::WebLinks{services_.web_host}.download_page());
        // The label shows rich text, so both address and caption are escaped; a character such as
        // & or < would otherwise be read as markup.
        LL_Update->setText("<a href=\"" + link.toHtmlEscaped() + "\">" +
                           qs(shell_.state().text(19)).toHtmlEscaped() + "</a>");
        LL_Update->adjustSize();
        LL_Update->show();
    } else {
        LL_Update->hide();
    }
    // The later interval replaces the first one before the timer is enabled again, whatever the
    // answer was.
    timer_update_.set_interval(core::VersionTimer::later_interval_ms);
    update_timer_state();
}

void TFCorvaneFirmWare::L_NorvikClick() {
    if (services_.open_url) services_.open_url(core::WebLinks{services_.web_host}.home_page());
}

void TFCorvaneFirmWare::closeEvent(QCloseEvent* event) {
    // While an external program runs the configurator takes no input, its close box included.
    if (waiting_for_program_ || (windows_.boot && windows_.boot->update_running())) {
        event->ignore();
        return;
    }
    Save_Setting();
    event->accept();
}

void TFCorvaneFirmWare::showEvent(QShowEvent* event) {
    // Only the first showing centres the window; later ones keep the place the user gave it. On an
    // available area 1920 wide starting at 0, x becomes 959 - 346 = 613.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

} // namespace corvane::ui
