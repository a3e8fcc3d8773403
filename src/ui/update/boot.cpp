#include "ui/update/boot.h"

#include "core/common/product.h"
#include "ui/common/input_discarder.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"
#include "ui/monitor/monitor_texts.h"
#include "ui/monitor/monitor_window.h"
#include "ui/update/update_outcome_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace corvane::ui {

namespace {

constexpr int client_width = 449;
constexpr int options_bottom = 69 + 49 + 72;
constexpr int button_panel_height = 40;
constexpr int margin = 16;
constexpr int box_width = 44;
constexpr int box_pitch = 58;
constexpr int wait_margin = 8;
// How often the dialog asks the updater's wait how far it has come.
constexpr int update_poll_ms = 50;
constexpr int text_waiting = 27;

QFrame* make_panel(QWidget* parent, const char* name, int top, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(0, top, client_width, height);
    return panel;
}

// Shows the busy cursor while the device is checked.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // provides it on every way out, and copying is deleted because a copy would restore a second
    // time.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// Runs show with input let through. The returned value passes straight on, so the same template
// serves the messages without an answer and the questions with a bool.
template <typename Show> auto RunPrompter::answered(Show show) {
    // Outside an update no input is being dropped, and the message is simply shown.
    if (!discarder) return show();
    drop_queued_input();
    discarder->suspend();
    // Resumes the dropping when the scope ends, after the answer has been taken and also if show
    // throws.
    struct Resume {
        InputDiscarder* discarder;
        ~Resume() { discarder->resume(); }
    } resume{discarder};
    return show();
}

void RunPrompter::error(std::string_view text) {
    answered([&] { shown_.error(text); });
}

void RunPrompter::warning(std::string_view text) {
    answered([&] { shown_.warning(text); });
}

void RunPrompter::info(std::string_view text) {
    answered([&] { shown_.info(text); });
}

bool RunPrompter::ask(std::string_view text) {
    return answered([&] { return shown_.ask(text); });
}

bool RunPrompter::ask_default_no(std::string_view text) {
    return answered([&] { return shown_.ask_default_no(text); });
}

TFBoot::TFBoot(const core::TextTable& texts, core::EchoClient* echo, core::Clock& clock,
               core::Prompter& prompter, core::BootModel::StartProgram start_program,
               core::BootModel::Remember remember, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), texts_(texts), clock_(clock),
      prompter_(prompter),
      model_(texts, echo, clock, prompter_, std::move(start_program), std::move(remember)) {
    setObjectName("FBoot");
    apply_window_style(this);

    P_Title = make_panel(this, "P_Title", 0, 69);
    L_SW_Code = make_label(P_Title, "L_SW_Code", margin, 8, header_grey, 24);
    L_SW_Desc = make_label(P_Title, "L_SW_Desc", margin, 46, header_grey, 0, true);

    P_IP_Address = make_panel(this, "P_IP_Address", 69, 49);
    L_IP_Address = make_label(P_IP_Address, "L_IP_Address", margin, 2, body_text);
    for (int i = 0; i < 4; ++i) {
        QLineEdit* box = new QLineEdit("0", P_IP_Address);
        box->setObjectName(QString("E_IP%1").arg(i + 1));
        box->setGeometry(margin + i * box_pitch, 20, box_width, 22);
        box->setAlignment(Qt::AlignCenter);
        box->installEventFilter(this);
        E_IP[i] = box;
        if (i < 3) {
            QLabel* dot = make_label(P_IP_Address, "", margin + i * box_pitch + box_width + 4, 24,
                                     body_text, 0, true);
            dot->setText(".");
            dot->adjustSize();
        }
    }

    P_Options = make_panel(this, "P_Options", 118, 72);
    L_Update_Option = make_label(P_Options, "L_Update_Option", margin, 6, body_text);
    CB_Update_Options = new QComboBox(P_Options);
    CB_Update_Options->setObjectName("CB_Update_Options");
    CB_Update_Options->setGeometry(margin, 24, 220, 24);
    CB_Update_Option_Read_Back = new QCheckBox(P_Options);
    CB_Update_Option_Read_Back->setObjectName("CB_Update_Option_Read_Back");
    CB_Update_Option_Read_Back->setGeometry(margin + 236, 24, client_width - margin * 2 - 236, 24);
    CB_Update_Option_Read_Back->setChecked(true);

    P_Result = new UpdateOutcomePanel(this, client_width);
    P_Result->move(0, options_bottom);
    P_Result->hide();
    L_Wait = make_label(this, "L_Wait", margin, options_bottom + wait_margin, body_text);
    L_Wait->hide();
    L_Next = make_label(this, "L_Next", margin, options_bottom, body_text, 0, true);
    // A long translation wraps rather than run past the dialog's edge.
    L_Next->setWordWrap(true);
    L_Next->setFixedWidth(client_width - 2 * margin);
    L_Next->hide();
    update_poll_ = new QTimer(this);
    update_poll_->setInterval(update_poll_ms);
    connect(update_poll_, &QTimer::timeout, this, [this] { poll_update(); });

    P_Button = make_panel(this, "P_Button", options_bottom, button_panel_height);
    // A line sets the buttons apart from the choices above them.
    auto* rule = new QFrame(P_Button);
    rule->setGeometry(margin / 2, 0, client_width - margin, 1);
    rule->setStyleSheet("background: silver;");
    Btn_Update = new QPushButton(P_Button);
    Btn_Update->setObjectName("Btn_Update");
    Btn_Update->setIcon(deferred_icon(QStyle::SP_ArrowUp));
    Btn_Update->setGeometry(client_width - margin - 190, 6, 190, 28);
    Btn_Cancel = new QPushButton(P_Button);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setIcon(deferred_icon(QStyle::SP_DialogCancelButton));
    Btn_Cancel->setGeometry(Btn_Update->x() - 10 - 95, 6, 95, 28);
    Btn_Monitor = new QPushButton(P_Button);
    Btn_Monitor->setObjectName("Btn_Monitor");
    Btn_Monitor->setIcon(deferred_icon(QStyle::SP_FileDialogInfoView));
    Btn_Monitor->setGeometry(margin, 6, Btn_Cancel->x() - 10 - margin, 28);
    Btn_Monitor->setAutoDefault(false);
    Btn_Monitor->setEnabled(false);
    // Enter in an address box must not start an update by itself.
    Btn_Update->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    // Tab reaches the buttons in the order they stand: Monitor, Cancel, then Execute.
    QWidget::setTabOrder(CB_Update_Option_Read_Back, Btn_Monitor);
    QWidget::setTabOrder(Btn_Monitor, Btn_Cancel);
    QWidget::setTabOrder(Btn_Cancel, Btn_Update);
    connect(Btn_Update, &QPushButton::clicked, this, [this] { Btn_UpdateClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Monitor, &QPushButton::clicked, this, [this] {
        if (monitor_) monitor_->watch(inputs_.paths.project);
    });

    setFixedSize(client_width, options_bottom + button_panel_height);
    Set_Lang();
}

TFBoot::~TFBoot() {
    // Only the model's record of the run is used here: the main window, whose texts and state
    // the rest of the dialog reads, may be gone already.
    if (!run_ || !run_->wait) return;
    run_->wait->stop();
    model_.after_run(run_->paths, run_->wait->result());
}

void TFBoot::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[1002]));
    L_SW_Desc->setText(qs(t[1003]));
    L_SW_Desc->adjustSize();
    L_IP_Address->setText(qs(t[1006]));
    L_IP_Address->adjustSize();
    L_Update_Option->setText(qs(t[1014]));
    L_Update_Option->adjustSize();
    CB_Update_Options->clear();
    CB_Update_Options->addItems({qs(t[1015]), qs(t[1016]), qs(t[1017])});
    CB_Update_Options->setCurrentIndex(0);
    CB_Update_Option_Read_Back->setText(qs(t[1018]));
    set_caption(Btn_Cancel, qs(t[1019]), qs(t[1034]));
    set_caption(Btn_Update, qs(t[1020]), qs(t[1035]));
    L_Next->setText(qs(t[monitor_text::next_step]));
    L_Next->setFixedHeight(L_Next->heightForWidth(L_Next->width()));
    for (int i = 0; i < 4; ++i)
        E_IP[i]->setToolTip(qs(t[1021 + i]));
    CB_Update_Options->setToolTip(qs(t[1032]));
    CB_Update_Option_Read_Back->setToolTip(qs(t[1033]));
    show_outcome();
}

void TFBoot::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TFBoot::FormShow() {
    // A new showing starts without the outcome of an earlier run.
    outcome_.reset();
    // Must come before the remembered option is set below, because Set_Lang returns the list to
    // its first entry.
    Set_Lang();
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    const core::RememberedUpdate& last = inputs_.remembered;
    // If the remembered address cannot be split into boxes, they keep what they already contain.
    if (const auto parts = core::boxes_from_address(last.address))
        for (int i = 0; i < 4; ++i)
            E_IP[i]->setText(qs((*parts)[static_cast<std::size_t>(i)]));
    CB_Update_Options->setCurrentIndex(last.option);
    CB_Update_Option_Read_Back->setChecked(last.read_back);
    E_IP[0]->setFocus();
    E_IP[0]->selectAll();
}

bool TFBoot::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->text() != ".") return QDialog::eventFilter(watched, event);
    // A dot moves on to the next box, as typing an address with its dots expects; it is
    // never entered into a box.
    for (int i = 0; i < 3; ++i) {
        if (watched != E_IP[i]) continue;
        QLineEdit* next = E_IP[i + 1];
        if (next->isEnabled() && next->isVisible()) {
            next->setFocus(Qt::TabFocusReason);
            // With the old number selected, the next digit replaces it instead of being added to
            // it.
            next->selectAll();
        }
    }
    // The dot is swallowed in the last box too, where the loop finds no match and the focus stays.
    return true;
}

core::AddressBoxes TFBoot::boxes() const {
    core::AddressBoxes b;
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = utf8(E_IP[i]->text());
    return b;
}

// The busy cursor lasts only for the ping. It is gone when this returns, so messages from
// after_ping appear with the normal cursor.
bool TFBoot::Send_Ping() {
    BusyCursor busy;
    return model_.Send_Ping(core::device_address(boxes()));
}

void TFBoot::Btn_UpdateClick() {
    if (updating_) return;
    updating_ = true;
    focus_before_ = focusWidget();
    // The choices first, so that the focus, leaving Execute, finds nowhere to go.
    set_choices_enabled(false);
    Btn_Update->setEnabled(false);
    outcome_.reset();
    show_outcome();
    {
        // Until the updater has started, clicks and keys are dropped, also those that the
        // window system queued while the check or the job's writing held the program.
        InputDiscarder discard;
        prompter_.discarder = &discard;
        const bool reachable = Send_Ping();
        run_ = model_.after_ping(
            reachable,
            {boxes(), CB_Update_Options->currentIndex(), CB_Update_Option_Read_Back->isChecked()},
            inputs_.paths);
        prompter_.discarder = nullptr;
        drop_queued_input();
    }
    if (!run_) {
        end_update();
        return;
    }
    // The dialog goes back to its own event loop while the updater runs, with its controls off;
    // Execute stays off until the outcome has been shown for a moment, so the rest of a double
    // or triple click cannot start a second run.
    waited_seconds_shown_ = -1;
    poll_update();
    show_outcome();
    update_poll_->start();
}

void TFBoot::poll_update() {
    if (run_) {
        core::ProgramWait* wait = run_->wait.get();
        if (wait && !wait->finished()) {
            const std::int64_t seconds = wait->waited_ms() / 1000;
            if (seconds != waited_seconds_shown_) {
                waited_seconds_shown_ = seconds;
                QString text = qs(texts_[text_waiting]);
                text.replace("%d", QString::number(seconds));
                L_Wait->setText(text);
                L_Wait->adjustSize();
            }
            return;
        }
        outcome_ = model_.after_run(run_->paths, wait ? wait->result() : core::ProgramRun{});
        run_.reset();
        show_outcome();
        set_choices_enabled(true);
        outcome_shown_at_ = clock_.now_ms();
    }
    if (outcome_shown_at_ && clock_.now_ms() - *outcome_shown_at_ < core::rerun_guard_ms) return;
    end_update();
}

void TFBoot::end_update() {
    update_poll_->stop();
    outcome_shown_at_.reset();
    set_choices_enabled(true);
    Btn_Update->setEnabled(true);
    // Back where it was, unless the installer has put it elsewhere once the choices came back.
    if (focus_before_ && !focusWidget()) focus_before_->setFocus(Qt::OtherFocusReason);
    updating_ = false;
}

void TFBoot::set_choices_enabled(bool enabled) {
    QWidget* const controls[] = {P_IP_Address, P_Options, Btn_Cancel};
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

void TFBoot::done(int result) {
    // From the click until the outcome is shown the update is under way; once it is shown the
    // dialog may close at once, and the next showing starts afresh.
    if (updating_ && !outcome_shown_at_) return;
    if (updating_) end_update();
    QDialog::done(result);
}

void TFBoot::show_outcome() {
    int middle = 0;
    if (outcome_) middle = P_Result->show_outcome(core::outcome_text(*outcome_, texts_));
    P_Result->setVisible(outcome_.has_value());
    L_Wait->setVisible(run_.has_value());
    if (run_) middle = L_Wait->height() + 2 * wait_margin;
    if (offer_monitor()) {
        L_Next->move(margin, options_bottom + middle);
        middle += L_Next->height() + wait_margin;
    }
    P_Button->move(0, options_bottom + middle);
    setFixedSize(client_width, options_bottom + middle + button_panel_height);
}

bool TFBoot::offer_monitor() {
    QString why;
    if (!outcome_)
        why = qs(texts_[monitor_text::button_hint]);
    else if (!monitor_)
        why = qs(texts_[monitor_text::no_client]);
    else
        why = monitor_->why_not(inputs_.paths.project);
    const bool offered = outcome_ && why.isEmpty();
    Btn_Monitor->setEnabled(offered);
    set_caption(Btn_Monitor, qs(texts_[monitor_text::button]),
                offered ? qs(texts_[monitor_text::button_hint]) : why);
    // After a run the next step is a press of Enter away.
    Btn_Monitor->setDefault(offered);
    L_Next->setVisible(offered);
    return offered;
}

} // namespace corvane::ui
