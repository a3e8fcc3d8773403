#include "ui/commsettings/pargen_window.h"

#include "broker/mosquitto_broker_client.h"
#include "core/commsettings/pargen_check.h"
#include "core/shell/product.h"
#include "ui/common/category_panel.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"
#include "ui/commsettings/broker_test_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

namespace corvane::ui {

namespace {

constexpr int client_width = 460;
constexpr int title_band = 69;
constexpr int button_band = 40;
constexpr int row_pitch = 28;
constexpr int first_caption = 12;
constexpr int field_raise = 3;
constexpr int caption_left = 8;
constexpr int field_left = 170;
constexpr int field_height = 22;
constexpr int byte_width = 40;
constexpr int dot_width = 10;

constexpr const char* panel_names[] = {"CP_DALI", "CP_MQTT", "CP_Ethernet",
                                       "CP_WiFi", "CP_TLS",  "CP_NTP"};
constexpr int panel_titles[] = {4146, 428, 455, 478, 554, 569};

std::string numbered(const char* prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

QLineEdit* make_edit(QWidget* parent, const std::string& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromStdString(name));
    // Values have no length limit; certificates and keys are pasted whole.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

} // namespace

TFParGen::TFParGen(core::AppState& state, core::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      broker_client([] { return std::make_shared<broker::MosquittoBrokerClient>(); }),
      state_(state), prompter_(prompter), wifi_rows_(core::initial_wifi_rows()) {
    setObjectName("FParGen");
    FormCreate();
}

void TFParGen::FormCreate() {
    apply_window_style(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QWidget(this);
    title->setFixedHeight(title_band);
    L_SW_Code = make_label(title, "L_SW_Code", 16, 8, header_grey, 24);
    L_SW_Desc = make_label(title, "L_SW_Desc", 16, 42, header_grey, 0, true);
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    layout->addWidget(title);

    CPG = new QScrollArea(this);
    CPG->setObjectName("CPG");
    CPG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CPG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CPG->setWidgetResizable(true);
    auto* stack = new QWidget;
    auto* stack_layout = new QVBoxLayout(stack);
    stack_layout->setContentsMargins(0, 0, 0, 0);
    stack_layout->setSpacing(0);
    // Panel titles are composed once; a change of language later leaves them as they are.
    for (int i = 0; i < 6; ++i) {
        auto* panel =
            new CategoryPanel(QString("%1. ").arg(i + 1) + qs(state_.text(panel_titles[i])), stack);
        panel->setObjectName(panel_names[i]);
        panels_[static_cast<std::size_t>(i)] = panel;
        stack_layout->addWidget(panel);
        panel->on_toggled = [this] { Move_GroupBoxs(); };
    }
    stack_layout->addStretch(1);
    CPG->setWidget(stack);
    layout->addWidget(CPG, 1);

    rows_.resize(par_row_defs().size());
    for (const ParRowDef& def : par_row_defs())
        build_row(def, panels_[static_cast<std::size_t>(def.panel)]->content());
    build_lists();

    // The "." key walks these chains of byte fields.
    const auto chain = [this](std::initializer_list<const char*> prefixes) {
        std::vector<QLineEdit*> edits;
        for (const char* prefix : prefixes)
            for (int i = 1; i <= 4; ++i)
                edits.push_back(static_cast<QLineEdit*>(controls_.at(numbered(prefix, i))));
        chains_.push_back(std::move(edits));
    };
    chain({"Ethernet_IP", "Ethernet_SM", "Ethernet_GAT", "Ethernet_DNS"});
    chain({"WiFi_IP", "WiFi_SM", "WiFi_GAT", "WiFi_DNS"});
    chain({"WiFi_DHCP_First_IP", "WiFi_DHCP_SM"});
    for (const auto& c : chains_)
        for (QLineEdit* edit : c)
            edit->installEventFilter(this);

    // The group takes the mouse wheel wherever the pointer is inside it, so a wheel turn over a
    // list scrolls the panels rather than changing the list.
    CPG->viewport()->installEventFilter(this);
    for (QWidget* child : stack->findChildren<QWidget*>())
        child->installEventFilter(this);

    auto* buttons = new QWidget(this);
    buttons->setFixedHeight(button_band);
    Btn_OK = new QPushButton(buttons);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    Btn_OK->setGeometry(client_width - 2 * 95, 6, 85, 28);
    Btn_Cancel = new QPushButton(buttons);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    Btn_Cancel->setGeometry(client_width - 95, 6, 85, 28);
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Only the height can change.
    setMinimumSize(client_width, 300);
    setMaximumWidth(client_width);
    resize(client_width, 700);

    Set_Lang(); // ends with the first layout
}

void TFParGen::build_row(const ParRowDef& def, QWidget* parent) {
    Row& row = rows_[static_cast<std::size_t>(def.row)];
    row.def = &def;
    const bool check_caption = def.kind == RowKind::check || def.kind == RowKind::check_bytes;
    if (def.kind == RowKind::action) {
        auto* button = new QPushButton(parent);
        button->setObjectName(def.caption);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this] { Btn_MQTT_TestClick(); });
        row.caption = button;
        auto* option = new QCheckBox(parent);
        option->setObjectName(def.field);
        row.fields.push_back(option);
    } else if (check_caption) {
        auto* box = new QCheckBox(parent);
        box->setObjectName(def.caption);
        row.caption = box;
        controls_[def.element] = box;
    } else {
        auto* label = new QLabel(parent);
        label->setObjectName(def.caption);
        row.caption = label;
    }
    switch (def.kind) {
    case RowKind::check:
    case RowKind::action:
        break;
    case RowKind::edit:
    case RowKind::masked: {
        QLineEdit* edit = make_edit(parent, def.field);
        if (def.kind == RowKind::masked) edit->setEchoMode(QLineEdit::Password);
        row.fields.push_back(edit);
        controls_[def.element] = edit;
        break;
    }
    case RowKind::memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setObjectName(def.field);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setTabChangesFocus(true);
        row.fields.push_back(memo);
        controls_[def.element] = memo;
        break;
    }
    case RowKind::list: {
        auto* list = new QComboBox(parent);
        list->setObjectName(def.field);
        row.fields.push_back(list);
        controls_[def.element] = list;
        break;
    }
    case RowKind::bytes:
    case RowKind::check_bytes: {
        const char* field = def.kind == RowKind::bytes ? def.field : def.byte_field;
        const char* element = def.kind == RowKind::bytes ? def.element : def.byte_element;
        for (int i = 1; i <= 4; ++i) {
            if (i > 1) {
                auto* dot = new QLabel(".", parent);
                dot->setAlignment(Qt::AlignCenter);
                row.fields.push_back(dot);
            }
            QLineEdit* edit = make_edit(parent, numbered(field, i));
            row.fields.push_back(edit);
            controls_[numbered(element, i)] = edit;
        }
        break;
    }
    }
    // Choices that change which rows show.
    using R = core::ParRow;
    static constexpr R layout_boxes[] = {R::MQTT_WillFlag,      R::MQTT_PublishTopicConnection,
                                         R::TLS_Enable,         R::TLS_En_Server_Auth,
                                         R::TLS_En_Client_Auth, R::WiFi_IP_Auto,
                                         R::WiFi_En_DHCP};
    for (const R r : layout_boxes)
        if (def.row == r)
            connect(static_cast<QCheckBox*>(row.caption), &QCheckBox::clicked, this,
                    [this] { Move_GroupBoxs(); });
    if (def.row == R::WiFi_Type || def.row == R::WiFi_Secure_Type)
        connect(static_cast<QComboBox*>(row.fields[0]), &QComboBox::currentIndexChanged, this,
                [this] { Move_GroupBoxs(); });
}

void TFParGen::build_lists() {
    auto* qos = static_cast<QComboBox*>(controls_.at("MQTT_Will_QoS"));
    qos->addItems({"0", "1", "2"});
    auto* clients = static_cast<QComboBox*>(controls_.at("WiFi_Max_Client"));
    for (int i = 1; i <= 10; ++i)
        clients->addItem(QString::number(i));
}

void TFParGen::Set_Lang() {
    const core::TextTable& t = state_.Text_Table;
    setWindowTitle(qs(t[400]));
    L_SW_Desc->setText(qs(t[401]));
    L_SW_Desc->adjustSize();
    Btn_OK->setText(qs(t[402]));
    Btn_OK->setToolTip(qs(t[404]));
    Btn_Cancel->setText(qs(t[403]));
    Btn_Cancel->setToolTip(qs(t[405]));

    for (const Row& row : rows_) {
        const ParRowDef& s = *row.def;
        if (s.kind == RowKind::action) {
            auto* button = static_cast<QPushButton*>(row.caption);
            button->setText(qs(t[s.caption_text]));
            button->setToolTip(qs(t[s.hint]));
            auto* option = static_cast<QCheckBox*>(row.fields[0]);
            option->setText(qs(t[s.field_caption]));
            option->setToolTip(qs(t[s.field_hint]));
            continue;
        }
        if (auto* box = qobject_cast<QCheckBox*>(row.caption)) {
            box->setText(qs(t[s.caption_text]));
            box->setToolTip(qs(t[s.hint]));
        } else {
            static_cast<QLabel*>(row.caption)->setText(qs(t[s.caption_text]));
        }
        if (s.kind == RowKind::bytes || s.kind == RowKind::check_bytes) {
            for (std::size_t i = 0; i < row.fields.size(); i += 2)
                row.fields[i]->setToolTip(qs(t[s.byte_hint + static_cast<int>(i / 2)]));
        } else if (!row.fields.empty()) {
            row.fields[0]->setToolTip(qs(t[s.hint]));
        }
    }

    const auto refill = [&](const char* element, std::initializer_list<int> first_last) {
        auto* list = static_cast<QComboBox*>(controls_.at(element));
        const QSignalBlocker block(list);
        list->clear();
        const int first = *first_last.begin();
        const int last = *(first_last.begin() + 1);
        for (int n = first; n <= last; ++n)
            list->addItem(qs(t[n]));
        list->setCurrentIndex(0);
    };
    refill("WiFi_Type", {481, 483});
    refill("WiFi_Secure_Type", {518, 521});
    refill("WiFi_Channel", {542, 553});
    Move_GroupBoxs();
}

core::ParGenModel TFParGen::values() const {
    core::ParGenModel m;
    for (const core::ParElement& e : core::par_elements) {
        QWidget* w = controls_.at(std::string(e.name));
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            m.set_value(e.name, utf8(edit->text()));
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            m.set_value(e.name, utf8(memo->toPlainText()));
        else if (auto* box = qobject_cast<QCheckBox*>(w))
            m.set_flag(e.name, box->isChecked());
        else if (auto* list = qobject_cast<QComboBox*>(w))
            m.set_index(e.name, list->currentIndex());
    }
    return m;
}

void TFParGen::show_values(const core::ParGenModel& m) {
    for (const core::ParElement& e : core::par_elements) {
        QWidget* w = controls_.at(std::string(e.name));
        const QSignalBlocker block(w);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(qs(m.value(e.name)));
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            memo->setPlainText(qs(m.value(e.name)));
        else if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(m.flag(e.name));
        else if (auto* list = qobject_cast<QComboBox*>(w))
            list->setCurrentIndex(m.index(e.name));
    }
}

void TFParGen::FormShow() {
    core::ParGenModel model;
    std::string error;
    const core::ParLoad loaded = model.load(state_.files.File_ParGen, error);
    show_values(model);
    Move_GroupBoxs();
    CPG->verticalScrollBar()->setValue(0);
    // A damaged file is shown as defaults; the installer is told before OK replaces it.
    if (loaded == core::ParLoad::unreadable) prompter_.warning(state_.text(619) + error);
}

void TFParGen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFParGen::place_rows(int panel_index, const std::vector<core::ParRow>& visible) {
    CategoryPanel* panel = panels_[static_cast<std::size_t>(panel_index)];
    const int width = CPG->viewport()->width() > 0
                          ? CPG->viewport()->width()
                          : client_width - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2;
    const int field_width = width - field_left - 10;
    for (Row& row : rows_) {
        if (row.def->panel != panel_index) continue;
        row.caption->hide();
        for (QWidget* f : row.fields)
            f->hide();
    }
    int top = first_caption;
    int bottom = 0;
    for (const core::ParRow r : visible) {
        Row& row = rows_[static_cast<std::size_t>(r)];
        const bool whole_width = row.def->kind == RowKind::check;
        row.caption->setGeometry(
            caption_left, top - field_raise,
            whole_width ? width - 2 * caption_left : field_left - caption_left - 4, field_height);
        row.caption->show();
        int x = field_left;
        for (QWidget* f : row.fields) {
            const bool dot = qobject_cast<QLabel*>(f) != nullptr;
            const bool is_byte =
                row.def->kind == RowKind::bytes || row.def->kind == RowKind::check_bytes;
            const int w = is_byte ? (dot ? dot_width : byte_width) : field_width;
            f->setGeometry(x, top - field_raise, w, field_height);
            f->show();
            x += w;
        }
        bottom = top - field_raise + field_height;
        top += row_pitch;
    }
    panel->set_content_height(bottom + 12);
}

void TFParGen::Move_GroupBoxs() {
    const core::ParVisibleRows v = core::visible_rows(core::layout_choices(values()), wifi_rows_);
    wifi_rows_ = v.wifi;
    place_rows(0, v.dali);
    place_rows(1, v.mqtt);
    place_rows(2, v.ethernet);
    place_rows(3, v.wifi);
    place_rows(4, v.tls);
    place_rows(5, v.ntp);
}

void TFParGen::Btn_OKClick() {
    const core::ParGenModel model = values();
    if (const int failed = core::Controllo_Dati(model); failed != 0) {
        prompter_.error(state_.text(failed));
        return;
    }
    const core::WriteResult written = model.save(state_.files.File_ParGen);
    if (!written) {
        prompter_.error(state_.text(620) + written.error);
        return;
    }
    accept();
}

void TFParGen::Btn_MQTT_TestClick() {
    core::BrokerTestRequest request;
    request.settings = core::broker_settings(values());
    core::add_subscription(request.settings, state_.files.File_MQTT_Set_Topic);
    const Row& row = rows_[static_cast<std::size_t>(core::ParRow::MQTT_Broker_Test)];
    request.publish = static_cast<QCheckBox*>(row.fields[0])->isChecked();
    TFBrokerTest dialog(state_.Text_Table, broker_client(), std::move(request), this);
    dialog.exec();
}

bool TFParGen::byte_key(QLineEdit* edit) {
    for (const auto& chain : chains_) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (chain[i] != edit) continue;
            if (i + 1 < chain.size() && chain[i + 1]->isVisible() && chain[i + 1]->isEnabled())
                chain[i + 1]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void TFParGen::scroll_group(int notches) {
    const int lines = QApplication::wheelScrollLines();
    if (lines < 1 || notches == 0) return;
    QScrollBar* bar = CPG->verticalScrollBar();
    const auto action =
        notches > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
    for (int i = 0; i < lines * std::abs(notches); ++i)
        bar->triggerAction(action);
}

bool TFParGen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == ".") {
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && byte_key(edit)) return true;
        }
    } else if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        scroll_group(
            delta == 0 ? 0 : (delta > 0 ? std::max(1, delta / 120) : std::min(-1, delta / 120)));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace corvane::ui
