#include "ui/update/boot.h"

#include "core/common/product.h"
#include "ui/common/input_discarder.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"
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

namespace corvane::ui {

namespace {

constexpr int client_width = 449;
constexpr int options_bottom = 69 + 49 + 72;
constexpr int button_panel_height = 40;
constexpr int margin = 16;
constexpr int box_width = 44;
constexpr int box_pitch = 58;

QFrame* make_panel(QWidget* parent, const char* name, int top, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(0, top, client_width, height);
    return panel;
}

// Shows the busy cursor while the device is checked.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

template <typename Show> auto RunPrompter::answered(Show show) {
    if (!discarder) return show();
    drop_queued_input();
    discarder->suspend();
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
    // Enter in an address box must not start an update by itself.
    Btn_Update->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    // Tab reaches the buttons in the order they stand: Cancel, then Execute.
    QWidget::setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
    QWidget::setTabOrder(Btn_Cancel, Btn_Update);
    connect(Btn_Update, &QPushButton::clicked, this, [this] { Btn_UpdateClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(client_width, options_bottom + button_panel_height);
    Set_Lang();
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
    Set_Lang();
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    const core::RememberedUpdate& last = inputs_.remembered;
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
            next->selectAll();
        }
    }
    return true;
}

core::AddressBoxes TFBoot::boxes() const {
    core::AddressBoxes b;
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = utf8(E_IP[i]->text());
    return b;
}

bool TFBoot::Send_Ping() {
    BusyCursor busy;
    return model_.Send_Ping(core::device_address(boxes()));
}

void TFBoot::Btn_UpdateClick() {
    if (updating_) return;
    updating_ = true;
    const bool had_focus = focusWidget() == Btn_Update;
    Btn_Update->setEnabled(false);
    outcome_.reset();
    show_outcome();
    {
        // From here on, clicks and keys are dropped, also those that the window system queued
        // while the check or the updater held the program: a second click of a double click
        // must not start a second run.
        InputDiscarder discard;
        prompter_.discarder = &discard;
        const bool reachable = Send_Ping();
        outcome_ = model_.after_ping(
            reachable,
            {boxes(), CB_Update_Options->currentIndex(), CB_Update_Option_Read_Back->isChecked()},
            inputs_.paths);
        prompter_.discarder = nullptr;
        if (outcome_) {
            show_outcome();
            guard_after_outcome();
        }
        drop_queued_input();
    }
    Btn_Update->setEnabled(true);
    if (had_focus) Btn_Update->setFocus(Qt::OtherFocusReason);
    updating_ = false;
}

void TFBoot::guard_after_outcome() {
    const std::int64_t shown = clock_.now_ms();
    while (clock_.now_ms() - shown < core::rerun_guard_ms)
        clock_.pause_ms(10);
}

void TFBoot::show_outcome() {
    int result_height = 0;
    if (outcome_) result_height = P_Result->show_outcome(core::outcome_text(*outcome_, texts_));
    P_Result->setVisible(outcome_.has_value());
    P_Button->move(0, options_bottom + result_height);
    setFixedSize(client_width, options_bottom + result_height + button_panel_height);
}

} // namespace corvane::ui
