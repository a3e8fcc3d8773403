#include "ui/mqtt/mqtt_set_topic.h"

#include "core/common/product.h"
#include "ui/common/grid_model.h"
#include "ui/common/grid_view.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"
#include "ui/monitor/monitor_texts.h"
#include "ui/monitor/monitor_window.h"
#include "ui/mqtt/topic_template.h"

#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <span>

namespace corvane::ui {

namespace {

using core::TopicTable;
namespace pub = core::pub_col;
namespace sub = core::sub_col;

// A shown column: grid column, header text, hint text (0: none), width.
struct ShownColumn {
    int col;
    int header;
    int hint;
    int width;
};

// The first entry has a second use: Set_Lang also takes its header as the view's corner text. The
// N column therefore has to stay first here and in the subscribe table.
constexpr ShownColumn publish_columns[] = {
    {pub::N, 714, 0, 40},         {pub::Topic, 715, 719, 300},    {pub::Retained, 716, 720, 60},
    {pub::QoS, 717, 721, 80},     {pub::Template, 735, 736, 130}, {pub::OnChange, 781, 782, 75},
    {pub::OnCMD, 783, 786, 55},   {pub::OnTimer, 784, 787, 64},   {pub::Time, 785, 788, 70},
    {pub::Channel, 790, 791, 90}, {pub::Mnemonic, 718, 722, 170},
};

constexpr ShownColumn subscribe_columns[] = {
    {sub::N, 724, 0, 40},
    {sub::Topic, 725, 729, 300},
    {sub::QoS, 727, 731, 80},
    {sub::Mnemonic, 728, 732, 220},
};

constexpr int text_load_error = 5002;
constexpr int text_save_error = 5003;
constexpr int text_publish_tab = 733;
constexpr int text_discard_changes = 5065;
constexpr int text_no_project = 18;
constexpr int text_template_keys = 5070;

} // namespace

// build_layout has to run before Set_Lang, which writes through the label, button, view and model
// pointers created there.
TFMQTT_Set_Topic::TFMQTT_Set_Topic(const core::TextTable& texts, const core::ProjectPaths& files,
                                   core::RowClipboard& clipboard,
                                   std::function<core::TableOptions()> table_options,
                                   core::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), texts_(texts), files_(files),
      clipboard_(clipboard), table_options_(std::move(table_options)), prompter_(prompter) {
    setObjectName("FMQTT_Set_Topic");
    build_layout();
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    // The size fits the fixed positions in build_layout: the tabs end at 8 + 1084 = 1092 and the
    // buttons at 298 + 30 = 328. Moving either means changing this too.
    setFixedSize(1100, 337);
    Set_Lang();
}

void TFMQTT_Set_Topic::build_layout() {
    apply_window_style(this);
    L_SW_Code = make_label(this, "L_SW_Code", 16, 8, header_grey, 24);
    L_Title = make_label(this, "L_Title", 16, 42, header_grey, 0, true);

    PC_MQTT = new QTabWidget(this);
    PC_MQTT->setObjectName("PC_MQTT");
    PC_MQTT->setGeometry(8, 64, 1084, 226);
    build_table(TopicTable::publish);
    build_table(TopicTable::subscribe);

    const auto button = [this](const char* name, const char* theme, QStyle::StandardPixmap fallback,
                               int index) {
        auto* b = new QPushButton(deferred_icon(theme, fallback), QString(), this);
        b->setObjectName(name);
        // Wide enough for the longest translation with the margins of any style.
        b->setGeometry(8 + index * 132, 298, 124, 30);
        b->setAutoDefault(false);
        return b;
    };
    Btn_OK = button("Btn_OK", "dialog-ok", QStyle::SP_DialogOkButton, 0);
    Btn_Cancel = button("Btn_Cancel", "dialog-cancel", QStyle::SP_DialogCancelButton, 1);
    Btn_DelRow = button("Btn_DelRow", "edit-delete", QStyle::SP_TrashIcon, 2);
    Btn_InsRow = button("Btn_InsRow", "list-add", QStyle::SP_ArrowDown, 3);
    Btn_CopyRow = button("Btn_CopyRow", "edit-copy", QStyle::SP_FileDialogContentsView, 4);
    Btn_PasteRow = button("Btn_PasteRow", "edit-paste", QStyle::SP_FileIcon, 5);
    // At the far end, apart from the row buttons: it leaves the editing for the converter.
    Btn_Monitor =
        button("Btn_Monitor", "utilities-system-monitor", QStyle::SP_FileDialogInfoView, 0);
    Btn_Monitor->move(1100 - 8 - Btn_Monitor->width(), Btn_Monitor->y());
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_DelRow, &QPushButton::clicked, this, [this] { Btn_DelRowClick(); });
    connect(Btn_InsRow, &QPushButton::clicked, this, [this] { Btn_InsRowClick(); });
    connect(Btn_CopyRow, &QPushButton::clicked, this, [this] { Btn_CopyRowClick(); });
    connect(Btn_PasteRow, &QPushButton::clicked, this, [this] { Btn_PasteRowClick(); });
    connect(Btn_Monitor, &QPushButton::clicked, this, [this] {
        if (monitor_) monitor_->watch(files_.File_MQTT_Set_Topic.parent_path());
    });
}

void TFMQTT_Set_Topic::build_table(TopicTable table) {
    const bool publish = table == TopicTable::publish;
    auto* view = new GridView(PC_MQTT);
    view->setObjectName(publish ? "ACG_Pub" : "ACG_Sub");
    auto* model = new GridModel(topics_.grid(table), view);
    view->set_grid_model(model);
    view->use_table_options(table_options_);
    for (const ShownColumn& c : publish ? std::span<const ShownColumn>(publish_columns)
                                        : std::span<const ShownColumn>(subscribe_columns))
        view->set_column_width(c.col, c.width);
    if (publish) {
        // A double-click or Ctrl+Enter opens the template editor; F2 edits in the cell.
        view->on_cell_action = [this](int row, int col) {
            if (col != pub::Template) return false;
            Show_Form_Topic(TopicTable::publish, row, col);
            return true;
        };
        view->cell_hint = [this](int, int col) {
            return col == pub::Template ? qs(texts_[text_template_keys]) : QString();
        };
        ACG_Pub = view;
        pub_model_ = model;
    } else {
        ACG_Sub = view;
        sub_model_ = model;
    }
    PC_MQTT->addTab(view, QString());
}

GridView* TFMQTT_Set_Topic::view(TopicTable table) const {
    return table == TopicTable::publish ? ACG_Pub : ACG_Sub;
}

// Any index other than 1 counts as publish, including the -1 that QTabWidget reports when it has
// no current tab.
TopicTable TFMQTT_Set_Topic::shown_table() const {
    return PC_MQTT->currentIndex() == 1 ? TopicTable::subscribe : TopicTable::publish;
}

void TFMQTT_Set_Topic::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[700]));
    L_Title->setText(qs(t[701]));
    L_Title->adjustSize();
    PC_MQTT->setTabText(0, qs(t[text_publish_tab]));
    PC_MQTT->setTabText(1, qs(t[734]));
    const std::pair<QPushButton*, int> buttons[] = {{Btn_OK, 702},      {Btn_Cancel, 703},
                                                    {Btn_DelRow, 704},  {Btn_InsRow, 705},
                                                    {Btn_CopyRow, 706}, {Btn_PasteRow, 707}};
    for (const auto& [b, text] : buttons) {
        set_caption(b, qs(t[text]), qs(t[text + 6]));
    }
    update_monitor_button();

    const auto headers = [&](core::Grid& grid, std::span<const ShownColumn> columns,
                             std::vector<std::string>& hints, GridView* view, GridModel* model) {
        hints.assign(static_cast<std::size_t>(grid.col_count()), std::string());
        for (const ShownColumn& c : columns) {
            grid.set_text(0, c.col, t[c.header]);
            if (c.hint != 0) hints[static_cast<std::size_t>(c.col)] = t[c.hint];
        }
        model->set_header_hints(hints);
        model->headers_changed();
        view->set_corner_text(qs(t[columns.front().header]));
        // A column keeps its width unless its header in this language needs more.
        for (const ShownColumn& c : columns.subspan(1))
            view->set_column_width(c.col,
                                   std::max(c.width, header_text_width(view->horizontalHeader(),
                                                                       model->view_column(c.col))));
    };
    headers(topics_.publish(), publish_columns, Hint_MQTT_Set_Topic_Pub, ACG_Pub, pub_model_);
    headers(topics_.subscribe(), subscribe_columns, Hint_MQTT_Set_Topic_Sub, ACG_Sub, sub_model_);
}

void TFMQTT_Set_Topic::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Loading again then would overwrite the edits in progress.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFMQTT_Set_Topic::FormShow() {
    const core::Result<> loaded = topics_.load(files_.File_MQTT_Set_Topic);
    PC_MQTT->setCurrentIndex(0);
    for (GridView* v : {ACG_Pub, ACG_Sub}) {
        v->grid_model()->grid_changed();
        v->set_current_cell(1, 1);
        v->scrollToTop();
    }
    ACG_Pub->setFocus();
    update_monitor_button();
    // Shown once the dialog is on screen, over it.
    if (!loaded) {
        QMetaObject::invokeMethod(
            this,
            [this, failure = loaded.failure().under(text_load_error)] {
                core::show_error(prompter_, texts_, failure);
            },
            Qt::QueuedConnection);
    }
}

void TFMQTT_Set_Topic::update_monitor_button() {
    const std::filesystem::path project = files_.File_MQTT_Set_Topic.parent_path();
    QString why;
    if (!monitor_)
        why = qs(texts_[monitor_text::no_client]);
    else if (!project.empty())
        why = monitor_->why_not(project);
    else
        why = qs(texts_[text_no_project]);
    Btn_Monitor->setEnabled(why.isEmpty());
    set_caption(Btn_Monitor, qs(texts_[monitor_text::button]),
                why.isEmpty() ? qs(texts_[monitor_text::button_hint]) : why);
}

// Both views are committed whichever tab is in front, because saving and the check for changes
// cover both tables.
void TFMQTT_Set_Topic::commit_edits() {
    ACG_Pub->commit_edit();
    ACG_Sub->commit_edit();
}

bool TFMQTT_Set_Topic::Controllo_dati() {
    const core::Result<> checked = topics_.Controllo_dati(texts_);
    if (checked) return true;
    if (const auto failed = topics_.first_failure()) {
        // The tab and cell are brought into view before the error is shown, so the message appears
        // over the place it concerns. A failure without a position shows the message alone.
        PC_MQTT->setCurrentWidget(view(failed->table));
        view(failed->table)->show_cell(failed->row, failed->column);
    }
    core::show_error(prompter_, texts_, checked.failure());
    return false;
}

void TFMQTT_Set_Topic::Btn_OKClick() {
    commit_edits();
    // The gap first: checks on the shortened list would name its effects, not its cause.
    if (!keep_rows_left_out()) return;
    if (!Controllo_dati()) return;
    // Someone else wrote the file since it was shown (an import): not overwritten unasked.
    if (const auto question = topics_.overwrite_question(texts_, files_.File_MQTT_Set_Topic);
        question && !prompter_.ask_default_no(*question))
        return;
    const core::WriteResult written = topics_.save(files_.File_MQTT_Set_Topic);
    if (!written) {
        core::show_error(prompter_, texts_, written.failure().under(text_save_error));
        return;
    }
    accept();
}

bool TFMQTT_Set_Topic::keep_rows_left_out() {
    const auto left_out = topics_.rows_left_out();
    if (!left_out) return true;
    if (prompter_.ask_default_no(
            core::rows_left_out_question(texts_, texts_[text_publish_tab], *left_out)))
        return true;
    // Back to the empty row that ends the list, ready to fill it.
    PC_MQTT->setCurrentIndex(0);
    // The current cell is set first because scrollTo works from the view's current index.
    ACG_Pub->set_current_cell(left_out->empty_row, pub::Topic);
    ACG_Pub->scrollTo(ACG_Pub->currentIndex());
    ACG_Pub->setFocus();
    return false;
}

void TFMQTT_Set_Topic::reject() {
    // A value still in its cell editor is an edit too.
    commit_edits();
    // An unchanged dialog closes without a question. Discarded edits are not undone here; the next
    // showing calls load again.
    if (topics_.changed_since_load() && !prompter_.ask_default_no(texts_[text_discard_changes]))
        return;
    QDialog::reject();
}

void TFMQTT_Set_Topic::Btn_DelRowClick() {
    commit_edits();
    const TopicTable table = shown_table();
    // The user can be asked through the prompter, so the view is refreshed only when delete_row
    // returns true.
    if (topics_.delete_row(table, view(table)->current_grid_row(), prompter_, texts_))
        view(table)->grid_model()->grid_changed();
}

void TFMQTT_Set_Topic::Btn_InsRowClick() {
    commit_edits();
    const TopicTable table = shown_table();
    topics_.insert_row(table, view(table)->current_grid_row());
    view(table)->grid_model()->grid_changed();
}

// The commit makes a value still being typed part of the copied row. Copying leaves the grid as it
// is, so no refresh follows.
void TFMQTT_Set_Topic::Btn_CopyRowClick() {
    commit_edits();
    const TopicTable table = shown_table();
    topics_.copy_row(table, view(table)->current_grid_row(), clipboard_);
}

void TFMQTT_Set_Topic::Btn_PasteRowClick() {
    commit_edits();
    const TopicTable table = shown_table();
    if (topics_.paste_row(table, view(table)->current_grid_row(), clipboard_, prompter_, texts_))
        view(table)->grid_model()->grid_changed();
}

// The editor works on its own text, and the cell is written only after exec returns Accepted, so
// cancelling leaves the grid untouched. The refresh is needed because the write bypasses the
// model.
void TFMQTT_Set_Topic::Show_Form_Topic(TopicTable table, int row, int col) {
    // The pointer stays null until set_template_editor is called; before that a double click opens
    // nothing.
    if (!template_editor_) return;
    core::Grid& grid = topics_.grid(table);
    template_editor_->set_template(grid.text(row, col));
    if (template_editor_->exec() != QDialog::Accepted) return;
    grid.set_text(row, col, template_editor_->template_text());
    view(table)->grid_model()->grid_changed();
}

} // namespace corvane::ui
