#include "ui/commsettings/pargen_window.h"

#ifdef CORVANE_HAS_BROKER
#include "broker/mosquitto_broker_client.h"
#endif
#include "core/common/product.h"
#include "core/commsettings/pargen_check.h"
#include "ui/common/category_panel.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"
#include "ui/commsettings/broker_test_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace corvane::ui {

namespace {

constexpr int client_width = 460;
constexpr int title_band = 69;
constexpr int button_band = 40;
// Rows are 22 high and start 28 apart, which leaves 6 pixels between them.
constexpr int row_pitch = 28;
constexpr int first_caption = 12;
// Subtracted from the row's top, so with first_caption 12 the first row's controls start at 9.
constexpr int field_raise = 3;
constexpr int caption_left = 8;
constexpr int field_left = 170;
constexpr int field_height = 22;
// Four bytes and three dots take 4 * 40 + 3 * 10 = 190 pixels, so an address runs from 170 to 360.
constexpr int byte_width = 40;
constexpr int dot_width = 10;

constexpr int text_discard_changes = 5065;

// Names and titles share one index, the panel number of ParRowDef; a panel moved in one array must
// move in the other and in the row table.
constexpr const char* panel_names[] = {"CP_DALI", "CP_MQTT", "CP_Ethernet",
                                       "CP_WiFi", "CP_TLS",  "CP_NTP"};
constexpr int panel_titles[] = {4146, 428, 455, 478, 554, 569};

// Counts from 1: numbered("WiFi_IP", 2) gives WiFi_IP2. Building and lookup both use it, so the
// keys of controls_ agree.
std::string numbered(const char* prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

// The parent owns the field. A QLineEdit left as it is cuts its text at 32767 characters.
QLineEdit* make_edit(QWidget* parent, const std::string& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromStdString(name));
    // Values have no length limit; certificates and keys are pasted whole.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

// A certificate or key field one row high: its view is cut to whole lines, so no part of the
// next line shows under the first.
class WholeLineMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // With a height of 22, a frame of 1 and a line spacing of 16, room is 20 and the margin (20 -
    // 16) / 2 = 2. One whole line fits in the remaining 18, and the last 2 pixels are taken from
    // the viewport at the bottom.
    void resizeEvent(QResizeEvent* event) override {
        const int room = height() - 2 * frameWidth();
        const int line = fontMetrics().lineSpacing();
        // Centre a single line; a taller field shows as many whole lines as fit.
        const int margin = std::clamp((room - line) / 2, 0, 4);
        if (document()->documentMargin() != margin) document()->setDocumentMargin(margin);
        // A field lower than one line still counts one; the leftover then turns negative and the
        // outer max holds the viewport margin at 0.
        const int lines = std::max(1, (room - margin) / line);
        setViewportMargins(0, 0, 0, std::max(0, room - margin - lines * line));
        QPlainTextEdit::resizeEvent(event);
    }
};

} // namespace

TFParGen::TFParGen(const core::TextTable& texts, const core::ProjectPaths& files,
                   core::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      texts_(texts), files_(files), prompter_(prompter), wifi_rows_(core::initial_wifi_rows()) {
    setObjectName("FParGen");
    FormCreate();
#ifdef CORVANE_HAS_BROKER
    set_broker_client([] { return std::make_shared<broker::MosquittoBrokerClient>(); });
#else
    set_broker_client({});
#endif
}

void TFParGen::set_broker_client(BrokerClientFactory factory) {
    broker_client_ = std::move(factory);
    // A build without an MQTT client offers no connection test.
    if (auto* test = findChild<QWidget*>("Btn_MQTT_Test")) test->setEnabled(bool(broker_client_));
}

// The order matters: build_byte_chains looks up fields that build_panels registered, and Set_Lang
// writes to the buttons and puts them in the tab order, so both must exist by then.
void TFParGen::FormCreate() {
    apply_window_style(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    build_title(layout);
    build_panels(layout);
    build_byte_chains();
    build_buttons(layout);

    // Only the height can change.
    setMinimumSize(client_width, 300);
    // Minimum and maximum width are both 460, which fixes the width; the height starts at 700 and
    // can shrink to 300.
    setMaximumWidth(client_width);
    resize(client_width, 700);

    Set_Lang(); // ends with the first layout
}

void TFParGen::build_title(QVBoxLayout* layout) {
    auto* title = new QWidget(this);
    title->setFixedHeight(title_band);
    L_SW_Code = make_label(title, "L_SW_Code", 16, 8, header_grey, 24);
    L_SW_Desc = make_label(title, "L_SW_Desc", 16, 42, header_grey, 0, true);
    // The code is a constant and is set once here; the description depends on the language and
    // gets its text in Set_Lang.
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    layout->addWidget(title);
}

// The six collapsible panels in their scroll area, each with its rows.
void TFParGen::build_panels(QVBoxLayout* layout) {
    CPG = new QScrollArea(this);
    CPG->setObjectName("CPG");
    CPG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CPG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CPG->setWidgetResizable(true);
    // Tab goes to the rows inside, never to the group itself, where the focus would not show.
    CPG->setFocusPolicy(Qt::NoFocus);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* stack = new QWidget;
    auto* stack_layout = new QVBoxLayout(stack);
    stack_layout->setContentsMargins(0, 0, 0, 0);
    stack_layout->setSpacing(0);
    // Panel titles are composed once; a change of language later leaves them as they are.
    for (int i = 0; i < 6; ++i) {
        auto* panel =
            new CategoryPanel(QString("%1. ").arg(i + 1) + qs(texts_[panel_titles[i]]), stack);
        panel->setObjectName(panel_names[i]);
        panels_[static_cast<std::size_t>(i)] = panel;
        stack_layout->addWidget(panel);
        // Opening or closing a panel changes the height of the stack, so the layout and the scroll
        // position are worked out again.
        panel->on_toggled = [this] { Move_GroupBoxs(); };
    }
    // Takes up spare height, so that closed panels stay together at the top.
    stack_layout->addStretch(1);
    CPG->setWidget(stack);
    layout->addWidget(CPG, 1);

    // Sized before the rows are built and not resized later: row_of returns pointers into it.
    // Set_Lang follows the def pointer of each row, so no index may be left without a table entry.
    rows_.resize(par_row_defs().size());
    for (const ParRowDef& def : par_row_defs())
        build_row(def, panels_[static_cast<std::size_t>(def.panel)]->content());
    build_lists();

    // The group takes the mouse wheel wherever the pointer is inside it, so a wheel turn over a
    // list scrolls the panels rather than changing the list.
    CPG->viewport()->installEventFilter(this);
    // Covers the controls that exist at this moment; one added to the panels later needs the
    // filter installed separately.
    for (QWidget* child : stack->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TFParGen::build_byte_chains() {
    // The "." key walks these chains of byte fields.
    const auto chain = [this](std::initializer_list<const char*> prefixes) {
        std::vector<QLineEdit*> edits;
        for (const char* prefix : prefixes)
            for (int i = 1; i <= 4; ++i)
                edits.push_back(static_cast<QLineEdit*>(controls_.at(numbered(prefix, i))));
        chains_.push_back(std::move(edits));
    };
    // These are element names, not object names. Four prefixes of four bytes make a chain of 16
    // fields, so "." in the last byte of the address goes on to the first byte of the mask.
    chain({"Ethernet_IP", "Ethernet_SM", "Ethernet_GAT", "Ethernet_DNS"});
    chain({"WiFi_IP", "WiFi_SM", "WiFi_GAT", "WiFi_DNS"});
    chain({"WiFi_DHCP_First_IP", "WiFi_DHCP_SM"});
    for (const auto& c : chains_)
        for (QLineEdit* edit : c)
            edit->installEventFilter(this);
}

void TFParGen::build_buttons(QVBoxLayout* layout) {
    auto* buttons = new QWidget(this);
    buttons->setFixedHeight(button_band);
    Btn_OK = new QPushButton(buttons);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setIcon(deferred_icon(QStyle::SP_DialogOkButton));
    constexpr int width = dialog_button_width;
    constexpr int gap = 10;
    Btn_OK->setGeometry(client_width - 2 * (width + gap), 6, width, 28);
    Btn_Cancel = new QPushButton(buttons);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setIcon(deferred_icon(QStyle::SP_DialogCancelButton));
    Btn_Cancel->setGeometry(client_width - (width + gap), 6, width, 28);
    // Enter confirms the window, as in every dialog; on a focused Cancel it cancels.
    Btn_OK->setDefault(true);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFParGen::build_row(const ParRowDef& def, QWidget* parent) {
    Row& row = rows_[static_cast<std::size_t>(def.row)];
    row.def = &def;
    build_caption(row, parent);
    build_fields(row, parent);
    connect_layout_choice(row);
}

// The row's caption: a button for the test action (with its option box as the field), a check
// box for a row that is switched on and off, else a label.
void TFParGen::build_caption(Row& row, QWidget* parent) {
    const ParRowDef& def = *row.def;
    if (def.kind == RowKind::action) {
        auto* button = new QPushButton(parent);
        button->setObjectName(def.caption);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this] { Btn_MQTT_TestClick(); });
        row.caption = button;
        auto* option = new QCheckBox(parent);
        option->setObjectName(def.field);
        row.fields.push_back(option);
    } else if (def.kind == RowKind::check || def.kind == RowKind::check_bytes) {
        auto* box = new QCheckBox(parent);
        box->setObjectName(def.caption);
        row.caption = box;
        controls_[def.element] = box;
    } else {
        auto* label = new QLabel(parent);
        label->setObjectName(def.caption);
        row.caption = label;
    }
}

// The row's fields after its caption, each known to the controls by its element.
void TFParGen::build_fields(Row& row, QWidget* parent) {
    const ParRowDef& def = *row.def;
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
        auto* memo = new WholeLineMemo(parent);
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
}

// Choices that change which rows show lay the panels out again.
void TFParGen::connect_layout_choice(const Row& row) {
    using R = core::ParRow;
    static constexpr R layout_boxes[] = {R::MQTT_WillFlag,      R::MQTT_PublishTopicConnection,
                                         R::TLS_Enable,         R::TLS_En_Server_Auth,
                                         R::TLS_En_Client_Auth, R::WiFi_IP_Auto,
                                         R::WiFi_En_DHCP};
    const R which = row.def->row;
    for (const R r : layout_boxes)
        if (which == r)
            connect(static_cast<QCheckBox*>(row.caption), &QCheckBox::clicked, this,
                    [this] { Move_GroupBoxs(); });
    if (which == R::WiFi_Type || which == R::WiFi_Secure_Type)
        connect(static_cast<QComboBox*>(row.fields[0]), &QComboBox::currentIndexChanged, this,
                [this] { Move_GroupBoxs(); });
}

void TFParGen::build_lists() {
    // Lists of texts of the table are filled with the language, in Set_Lang.
    for (const core::ParElement& e : core::par_elements) {
        // The cast below relies on each index element having a row of kind list.
        if (e.form != core::ParForm::index || core::par_list_from_texts(e)) continue;
        auto* list = static_cast<QComboBox*>(controls_.at(std::string(e.name)));
        for (const std::string& item : core::par_list_items(e, texts_))
            list->addItem(qs(item));
    }
}

void TFParGen::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[400]));
    L_SW_Desc->setText(qs(t[401]));
    L_SW_Desc->adjustSize();
    set_caption(Btn_OK, qs(t[402]), qs(t[404]));
    set_caption(Btn_Cancel, qs(t[403]), qs(t[405]));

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
            // Visits the byte fields at 0, 2, 4 and 6 and skips the dots. For Ethernet_IP the
            // hints are 457, 458, 459 and 460.
            for (std::size_t i = 0; i < row.fields.size(); i += 2)
                row.fields[i]->setToolTip(qs(t[s.byte_hint + static_cast<int>(i / 2)]));
        } else if (!row.fields.empty()) {
            row.fields[0]->setToolTip(qs(t[s.hint]));
        }
    }

    for (const core::ParElement& e : core::par_elements) {
        if (e.form != core::ParForm::index || !core::par_list_from_texts(e)) continue;
        auto* list = static_cast<QComboBox*>(controls_.at(std::string(e.name)));
        // clear and the first addItem both change the current index; without the block each would
        // start a layout while lists are still incomplete.
        const QSignalBlocker block(list);
        list->clear();
        for (const std::string& item : core::par_list_items(e, t))
            list->addItem(qs(item));
        list->setCurrentIndex(0);
    }
    Move_GroupBoxs();
}

// Builds a new model from the controls, hidden rows included, so a value survives while its row is
// out of view. An element without a control makes at throw std::out_of_range. A list with no
// selection gives index -1.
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

// Signals are blocked so that no layout runs on a mix of old and new values; the caller must call
// Move_GroupBoxs afterwards.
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
    const core::Result<core::ParLoad> loaded = model.load(files_.File_ParGen);
    on_disk_ = model.on_disk();
    show_values(model);
    shown_ = values();
    Move_GroupBoxs();
    // A new showing starts at the top, without room held for a control used last time.
    CPG->widget()->setMinimumHeight(0);
    CPG->verticalScrollBar()->setValue(0);
    // A damaged file is shown as defaults; the installer is told before OK replaces it.
    if (!loaded) prompter_.warning(texts_[619] + loaded.reason());
}

void TFParGen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Loading again then would discard what has been typed.
    if (!event->spontaneous()) FormShow();
}

// Stacks the visible rows in the given order and sizes the panel to them. Three rows get their
// tops at 9, 37 and 65; the last ends at 87, and the content height becomes 99. With no rows,
// bottom stays 0 and the height is 12.
void TFParGen::place_rows(int panel_index, const std::vector<core::ParRow>& visible) {
    CategoryPanel* panel = panels_[static_cast<std::size_t>(panel_index)];
    const int width = CPG->viewport()->width() > 0
                          ? CPG->viewport()->width()
                          : client_width - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2;
    // A width of 442 leaves 442 - 170 - 10 = 262 for a single field.
    const int field_width = width - field_left - 10;
    std::vector<bool> keep(rows_.size(), false);
    int top = first_caption;
    int bottom = 0;
    for (const core::ParRow r : visible) {
        keep[static_cast<std::size_t>(r)] = true;
        Row& row = rows_[static_cast<std::size_t>(r)];
        // A check_bytes box does not count as whole width: it must end before column 170, where
        // its bytes begin.
        const bool whole_width = row.def->kind == RowKind::check;
        row.caption->setGeometry(
            caption_left, top - field_raise,
            whole_width ? width - 2 * caption_left : field_left - caption_left - 4, field_height);
        row.caption->show();
        int x = field_left;
        for (QWidget* f : row.fields) {
            // Among the fields only the dots are labels, so the type is enough to tell them from
            // bytes.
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
    // Only the rows that leave are hidden: hiding the focused control would send the focus
    // elsewhere in the window, and the view after it.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        // keep knows only this panel's rows; without the panel test this call would hide the rows
        // placed for the others.
        if (row.def->panel != panel_index || keep[i]) continue;
        row.caption->hide();
        for (QWidget* f : row.fields)
            f->hide();
    }
    panel->set_content_height(bottom + 12);
}

// Measures where the used control stands, places the rows, then scrolls so that it stands there
// again. The measuring must come first, as place_rows moves the controls.
void TFParGen::Move_GroupBoxs() {
    // The control the installer used keeps the focus and its place on screen while rows open
    // or close around it.
    QWidget* used = focusWidget();
    // With the focus on OK or Cancel there is nothing to hold in place, and the scroll position is
    // left alone.
    if (used && !CPG->widget()->isAncestorOf(used)) used = nullptr;
    const int used_top = used ? used->mapTo(CPG->viewport(), QPoint(0, 0)).y() : 0;

    // The Wi-Fi rows shown before go in and the new ones are kept, so the result can depend on
    // earlier calls as well as on the current values.
    const core::ParVisibleRows v = core::visible_rows(core::layout_choices(values()), wifi_rows_);
    wifi_rows_ = v.wifi;
    const PanelRows panel_rows = {&v.dali, &v.mqtt, &v.ethernet, &v.wifi, &v.tls, &v.ntp};
    for (int i = 0; i < 6; ++i)
        place_rows(i, *panel_rows[static_cast<std::size_t>(i)]);
    // Needs the new positions, and must precede next_visible_control, which walks the tab order
    // set here.
    follow_visual_order();

    // Apply the new panel heights now, so the view can be set against them.
    QWidget* stack = CPG->widget();
    const auto settle = [stack] {
        stack->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    // Blank room from an earlier call is dropped first, so that the stack's height below is that
    // of its panels.
    stack->setMinimumHeight(0);
    settle();
    if (!used) return;
    // isVisibleTo ignores whether the window itself is on screen, so the test also works before
    // the first show.
    if (!used->isVisibleTo(this)) used = next_visible_control(used);
    if (!used) return;
    if (focusWidget() != used) used->setFocus(Qt::OtherFocusReason);
    // Rows closing near the end would let the view slide down under the control; blank room
    // below the last panel holds it in place until the next change.
    const int scroll = used->mapTo(stack, QPoint(0, 0)).y() - used_top;
    // If the control stands at 500 in the stack and was at 300 on screen, scroll is 200. With a
    // viewport 590 high the stack must reach 790; at 640 it is stretched to that.
    if (scroll + CPG->viewport()->height() > stack->height()) {
        stack->setMinimumHeight(scroll + CPG->viewport()->height());
        settle();
    }
    // setValue limits itself to the bar's range, so the added height has to be settled before
    // this.
    CPG->verticalScrollBar()->setValue(scroll);
}

void TFParGen::follow_visual_order() {
    // Tab walks the controls as they are shown: a panel's header, then what its rows show, top
    // to bottom and left to right, then the next panel; the buttons below come last. Any
    // control a panel holds takes its place by where it stands.
    QWidget* previous = nullptr;
    const auto chain = [&previous](QWidget* w) {
        // Labels and dots don't take Tab and drop out here, so the lists passed in need no
        // filtering.
        if (!(w->focusPolicy() & Qt::TabFocus)) return;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (CategoryPanel* panel : panels_) {
        chain(panel->header());
        QList<QWidget*> shown;
        // isHidden tells whether the control itself was hidden, not whether a parent is, so rows
        // placed before the window appears are ordered too.
        for (QWidget* w : panel->content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden()) shown.push_back(w);
        // Controls of one row share the same y, so x decides within it: the check box first, then
        // its bytes.
        std::stable_sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        for (QWidget* w : shown)
            chain(w);
    }
    chain(Btn_OK);
    chain(Btn_Cancel);
}

QWidget* TFParGen::next_visible_control(QWidget* from) const {
    // The used control itself went away: the focus goes to the next control shown in the
    // panels, never to the buttons below them.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (!CPG->widget()->isAncestorOf(w)) continue;
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) return w;
    }
    return nullptr;
}

void TFParGen::Btn_OKClick() {
    const core::ParGenModel model = values();
    if (const core::Result<> checked = core::Controllo_Dati(model); !checked) {
        if (const auto failed = core::first_failure(model)) show_field(failed->element);
        core::show_error(prompter_, texts_, checked.failure());
        return;
    }
    if (const std::string_view element = core::element_with_forbidden_char(model);
        !element.empty()) {
        show_field(std::string(element));
        core::show_error(prompter_, texts_,
                         core::Failure(1040, {}, caption_of(controls_.at(std::string(element)))));
        return;
    }
    // Someone else wrote the file since it was shown (an import): not overwritten unasked.
    if (const auto question = core::overwrite_question(texts_, {{files_.File_ParGen, on_disk_}});
        question && !prompter_.ask_default_no(*question))
        return;
    const core::WriteResult written = model.save(files_.File_ParGen);
    if (!written) {
        core::show_error(prompter_, texts_, written.failure().under(620));
        return;
    }
    accept();
}

// Cancel, Escape and the close box all come here. Unchanged values close without a question, and
// answering no keeps the window open; accept does not pass this way.
void TFParGen::reject() {
    if (values() != shown_ && !prompter_.ask_default_no(texts_[text_discard_changes])) return;
    QDialog::reject();
}

const TFParGen::Row* TFParGen::row_of(const QWidget* control) const {
    for (const Row& row : rows_) {
        if (row.caption == control ||
            std::find(row.fields.begin(), row.fields.end(), control) != row.fields.end())
            return &row;
    }
    return nullptr;
}

// Any byte field yields the caption of its whole row: WiFi_IP3 gives text 486. A control outside
// the rows falls back to its object name.
std::string TFParGen::caption_of(const QWidget* control) const {
    if (const Row* row = row_of(control)) return texts_[row->def->caption_text];
    return utf8(control->objectName());
}

// An element without a row is ignored. The panel is opened before usable is asked, since that
// tests whether the control can be seen.
void TFParGen::show_field(const std::string& element) {
    const auto found = controls_.find(element);
    const Row* row = found == controls_.end() ? nullptr : row_of(found->second);
    if (!row) return;
    CategoryPanel* panel = panels_[static_cast<std::size_t>(row->def->panel)];
    panel->set_expanded(true);
    const auto usable = [this](QWidget* w) {
        return w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* target = found->second;
    if (!usable(target)) {
        // The current choices hide the control. The nearest row shown above it in its panel
        // takes the focus: that is where the choice that shows it stands.
        QWidget* shown = nullptr;
        // Starts at the row itself and goes back through rows_, which follows the values of
        // core::ParRow. A row that governs others therefore has to come before them in that
        // enumeration.
        for (auto i = row - rows_.data(); !shown && i >= 0; --i) {
            const Row& r = rows_[static_cast<std::size_t>(i)];
            if (r.def->panel != row->def->panel) continue;
            // A check box caption wins over its fields; a plain label takes no Tab focus, so its
            // field is tried next.
            if (usable(r.caption)) shown = r.caption;
            for (QWidget* f : r.fields)
                if (!shown && usable(f)) shown = f;
        }
        target = shown ? shown : panel->header();
    }
    target->setFocus(Qt::OtherFocusReason);
    CPG->ensureWidgetVisible(target);
}

void TFParGen::Btn_MQTT_TestClick() {
    if (!broker_client_) return;
    core::BrokerTestRequest request;
    request.settings = core::broker_settings(values());
    core::add_subscription(request.settings, files_.File_MQTT_Set_Topic);
    const Row& row = rows_[static_cast<std::size_t>(core::ParRow::MQTT_Broker_Test)];
    request.publish = static_cast<QCheckBox*>(row.fields[0])->isChecked();
    TFBrokerTest dialog(texts_, broker_client_(), std::move(request), this);
    dialog.exec();
}

// Returns true for any field of a chain, even the last one or one whose neighbour can't take the
// focus, so the "." is swallowed and not typed into a byte. The Tab reason makes the next field
// select its content, ready to be overtyped.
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

// A positive count scrolls up. With three lines per notch, two notches make six single steps; a
// system setting below one line scrolls nothing.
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
        // Compares the typed text rather than a key code, so it doesn't matter which key gives the
        // dot. In other line fields byte_key returns false and the dot is typed as usual.
        if (key->text() == ".") {
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && byte_key(edit)) return true;
        }
    } else if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        // A notch is 120 units, so 240 gives 2. Fine-grained devices send less: 40 / 120 is 0 and
        // is raised to 1, and -40 becomes -1. A purely sideways turn gives 0.
        scroll_group(
            delta == 0 ? 0 : (delta > 0 ? std::max(1, delta / 120) : std::min(-1, delta / 120)));
        // Consumed even when nothing scrolled; passed on, the event could change a list or scroll
        // the area a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace corvane::ui
