#include "ui/dali/dali_access.h"

#include "core/common/product.h"
#include "ui/common/grid_delegates.h"
#include "ui/common/grid_model.h"
#include "ui/common/grid_view.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <span>
#include <tuple>
#include <utility>

namespace corvane::ui {

namespace {

using core::Dali2Table;
namespace dev = core::dev_col;
namespace rule = core::rule_col;
namespace fun = core::fun_col;

constexpr int client_width = 1200;
constexpr int client_height = 496;
constexpr int button_top = 456;
constexpr int button_width = 110;
constexpr int button_pitch = 118;
constexpr int first_button_left = 16;

constexpr int text_save_error = 4968;
constexpr int text_rules_tab = 4956;
constexpr int text_functions_tab = 4957;
constexpr int text_references_changed = 5007;
constexpr int text_discard_changes = 5065;

// The group tints of the DALI-2 tables.
const QColor peach(0xFF, 0xD8, 0xB0);
const QColor cyan(0xE0, 0xFA, 0xFE);
const QColor green(0xA8, 0xFF, 0xA8);
const QColor lavender(0xD5, 0xD5, 0xFF);
const QColor pink(0xFC, 0xD6, 0xF4);
const QColor yellow(0xFF, 0xFF, 0xA8);
const QColor white(0xFF, 0xFF, 0xFF);

// A shown column: grid column, header text, hint text (0: none), width, tint.
struct ShownColumn {
    int col;
    int header;
    int hint;
    int width;
    const QColor* tint;
};

const ShownColumn device_columns[] = {
    {dev::Name, 4658, 0, 200, nullptr},
    {dev::Enable, 4659, 0, 90, nullptr},
    {dev::MinMaxValue, 4662, 0, 90, nullptr},
    {dev::RecallLevel, 4663, 0, 190, nullptr},
};

const ShownColumn rule_columns[] = {
    {rule::N, 4900, 0, 40, nullptr},
    {rule::Enable, 4901, 4915, 50, &peach},
    {rule::DeviceSensor, 4902, 4916, 80, &cyan},
    {rule::Type, 4903, 4917, 120, &cyan},
    {rule::ChannelNumber, 4904, 4918, 80, &cyan},
    {rule::Instance, 4905, 4919, 60, &cyan},
    {rule::Command, 4910, 4924, 70, &green},
    {rule::TimeSend, 4907, 4921, 70, &green},
    {rule::TimeOut, 4908, 4922, 70, &green},
    {rule::Function, 4913, 4927, 70, &lavender},
    {rule::Position, 4909, 4923, 70, &pink},
    {rule::NumBytes, 4958, 4959, 70, &pink},
    {rule::Mnemonic, 4914, 4928, 130, &white},
};

const ShownColumn function_columns[] = {
    {fun::N, 4939, 0, 40, nullptr},
    {fun::Function, 4940, 4945, 140, &cyan},
    {fun::Condition, 4941, 4946, 140, &green},
    {fun::Value, 4942, 4947, 140, &green},
    {fun::Channel, 4960, 4962, 140, &yellow},
    {fun::Brightness, 4961, 4963, 140, &yellow},
    {fun::Next_Function, 4943, 4948, 140, &peach},
    {fun::Mnemonic, 4944, 4949, 200, &white},
};

// Sets the columns' widths; a column whose header in this language needs more is wider.
void widen_for_headers(GridView* view, std::span<const ShownColumn> columns) {
    for (const ShownColumn& c : columns)
        view->set_column_width(
            c.col, std::max(c.width, header_text_width(view->horizontalHeader(),
                                                       view->grid_model()->view_column(c.col))));
}

std::span<const ShownColumn> columns_of(Dali2Table table) {
    if (table == Dali2Table::rules) return rule_columns;
    return function_columns;
}

bool is_menu_key(const QKeyEvent* key) {
    return key->key() == Qt::Key_Menu ||
           (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

// Opens a table's column menus from the keyboard: the Menu key or Shift+F10 on a cell of a
// column that has a menu, or on the header (the column under the pointer, else the current
// cell's). The menu opens under its column's header with its first choice active, so Enter
// takes it. Other columns and keys are left to the table.
class KeyboardColumnMenus : public QObject {
public:
    KeyboardColumnMenus(GridView* view, std::function<QMenu*(int grid_column)> menu_of)
        : QObject(view), view_(view), menu_of_(std::move(menu_of)) {
        view->installEventFilter(this);
        view->horizontalHeader()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool asked =
            (event->type() == QEvent::KeyPress && is_menu_key(static_cast<QKeyEvent*>(event))) ||
            (event->type() == QEvent::ContextMenu &&
             static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard);
        if (!asked) return false;
        QHeaderView* header = view_->horizontalHeader();
        int section = view_->currentIndex().isValid() ? view_->currentIndex().column() : -1;
        if (watched == header) {
            const QPoint pointer = header->mapFromGlobal(QCursor::pos());
            if (header->rect().contains(pointer)) section = header->logicalIndexAt(pointer);
        }
        QMenu* menu = section < 0 ? nullptr : menu_of_(view_->grid_model()->grid_column(section));
        if (!menu) return false;
        if (!menu->isVisible()) {
            const QPoint below(header->sectionViewportPosition(section), header->height());
            menu->popup(header->mapToGlobal(below));
            if (!menu->actions().isEmpty()) menu->setActiveAction(menu->actions().front());
        }
        return true;
    }

private:
    GridView* view_;
    std::function<QMenu*(int)> menu_of_;
};

} // namespace

TFDALI_Access::TFDALI_Access(const core::TextTable& texts, const core::ProjectPaths& files,
                             core::RowClipboard& clipboard,
                             std::function<core::TableOptions()> table_options,
                             core::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), texts_(texts), files_(files),
      clipboard_(clipboard), table_options_(std::move(table_options)), prompter_(prompter) {
    setObjectName("FDALI_Access");
    build_layout();
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    setFixedSize(client_width, client_height);
    Set_Lang();
    PC_DALI->setCurrentIndex(TS_Device);
    connect(PC_DALI, &QTabWidget::currentChanged, this, [this] { PC_DALIChange(); });
    PC_DALIChange();
}

void TFDALI_Access::build_layout() {
    apply_window_style(this);
    L_SW_Code = make_label(this, "L_SW_Code", 16, 8, header_grey, 24);
    L_Title = make_label(this, "L_Title", 16, 42, header_grey, 0, true);

    PC_DALI = new QTabWidget(this);
    PC_DALI->setObjectName("PC_DALI");
    PC_DALI->setGeometry(8, 64, client_width - 16, button_top - 8 - 64);
    build_device_table();
    ASG = build_dali2_table(Dali2Table::rules);
    ACG = build_dali2_table(Dali2Table::functions);

    const auto button = [this](const char* name, const char* theme, QStyle::StandardPixmap fallback,
                               int slot) {
        auto* b = new QPushButton(deferred_icon(theme, fallback), QString(), this);
        b->setObjectName(name);
        b->setGeometry(first_button_left + slot * button_pitch, button_top, button_width, 30);
        b->setAutoDefault(false);
        return b;
    };
    Btn_OK = button("Btn_OK", "dialog-ok", QStyle::SP_DialogOkButton, 0);
    Btn_Cancel = button("Btn_Cancel", "dialog-cancel", QStyle::SP_DialogCancelButton, 1);
    Btn_SelectAll = button("Btn_SelectAll", "edit-select-all", QStyle::SP_DialogYesButton, 2);
    Btn_ClearAll = button("Btn_ClearAll", "edit-clear", QStyle::SP_DialogNoButton, 3);
    Btn_DelRow = button("Btn_DelRow", "edit-delete", QStyle::SP_TrashIcon, 2);
    Btn_InsRow = button("Btn_InsRow", "list-add", QStyle::SP_ArrowDown, 3);
    Btn_CopyRow = button("Btn_CopyRow", "edit-copy", QStyle::SP_FileDialogContentsView, 4);
    Btn_PasteRow = button("Btn_PasteRow", "edit-paste", QStyle::SP_FileIcon, 5);
    // What the last row operation did to the references to functions.
    L_Status = new QLabel(this);
    L_Status->setObjectName("L_Status");
    const int status_left = first_button_left + 6 * button_pitch;
    L_Status->setGeometry(status_left, button_top, client_width - 8 - status_left, 30);
    L_Status->setWordWrap(true);
    // Fixed captions, not texts of the table.
    Btn_DelRow->setText("Delete Row");
    Btn_InsRow->setText("Insert Row");
    Btn_CopyRow->setText("Copy Row");
    Btn_PasteRow->setText("Paste Row");
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_SelectAll, &QPushButton::clicked, this, [this] { Btn_SelectAllClick(); });
    connect(Btn_ClearAll, &QPushButton::clicked, this, [this] { Btn_ClearAllClick(); });
    connect(Btn_DelRow, &QPushButton::clicked, this, [this] { Btn_DelRowClick(); });
    connect(Btn_InsRow, &QPushButton::clicked, this, [this] { Btn_InsRowClick(); });
    connect(Btn_CopyRow, &QPushButton::clicked, this, [this] { Btn_CopyRowClick(); });
    connect(Btn_PasteRow, &QPushButton::clicked, this, [this] { Btn_PasteRowClick(); });
}

void TFDALI_Access::build_device_table() {
    auto* view = new GridView(PC_DALI);
    view->setObjectName("ACG_DALI_Device");
    view->set_grid_model(new GridModel(model_.devices.grid(), view));
    view->verticalHeader()->hide();
    for (const ShownColumn& c : device_columns)
        view->set_column_width(c.col, c.width);
    ACG_DALI_Device = view;
    PC_DALI->addTab(view, QString());

    // The menu captions are fixed texts, not texts of the table.
    PM_MinMaxValue = new QMenu(this);
    PM_MinMaxValue->setObjectName("PM_MinMaxValue");
    connect(PM_MinMaxValue->addAction("Select All"), &QAction::triggered, this,
            [this] { MinMaxValueClick(true); });
    connect(PM_MinMaxValue->addAction("Clear All"), &QAction::triggered, this,
            [this] { MinMaxValueClick(false); });
    PM_RecallLevel = new QMenu(this);
    PM_RecallLevel->setObjectName("PM_RecallLevel");
    const auto& levels = core::recall_level_items();
    for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
        connect(PM_RecallLevel->addAction(qs("Select All " + levels[static_cast<std::size_t>(i)])),
                &QAction::triggered, this, [this, i] { RecallLevelClick(i); });
    }
    QHeaderView* header = view->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](QPoint at) {
        const int col = ACG_DALI_Device->grid_model()->grid_column(header->logicalIndexAt(at));
        if (QMenu* menu = header_menu(col)) menu->popup(header->viewport()->mapToGlobal(at));
    });
    new KeyboardColumnMenus(view, [this](int grid_column) { return header_menu(grid_column); });
}

GridView* TFDALI_Access::build_dali2_table(Dali2Table table) {
    const bool rules = table == Dali2Table::rules;
    auto* view = new GridView(PC_DALI);
    view->setObjectName(rules ? "ASG" : "ACG");
    auto* model = new GridModel(model_.dali2.grid(table), view);
    view->set_grid_model(model);
    view->use_table_options(table_options_);
    for (const ShownColumn& c : columns_of(table)) {
        view->set_column_width(c.col, c.width);
        if (c.tint) model->set_column_tint(c.col, *c.tint);
    }
    if (rules) {
        model->set_row_items(rule::Type, [this](int row) -> const std::vector<std::string>& {
            return model_.dali2.type_items(row);
        });
    } else {
        view->setItemDelegateForColumn(
            model->view_column(fun::Value),
            new ListDelegate(view, true, [this](int row, const QString& picked) {
                if (model_.dali2.SetConditionOnEvent(utf8(picked), row)) refresh(ACG);
            }));
    }
    PC_DALI->addTab(view, QString());
    return view;
}

GridView* TFDALI_Access::view(Dali2Table table) const {
    return table == Dali2Table::rules ? ASG : ACG;
}

QMenu* TFDALI_Access::header_menu(int grid_column) const {
    if (grid_column == dev::MinMaxValue) return PM_MinMaxValue;
    if (grid_column == dev::RecallLevel) return PM_RecallLevel;
    return nullptr;
}

bool TFDALI_Access::shown_table(Dali2Table& table) const {
    switch (PC_DALI->currentIndex()) {
    case TS_SetAccess:
        table = Dali2Table::rules;
        return true;
    case TS_Functions:
        table = Dali2Table::functions;
        return true;
    default:
        return false;
    }
}

void TFDALI_Access::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[4500]));
    L_Title->setText(qs(t[4501]));
    L_Title->adjustSize();
    PC_DALI->setTabText(TS_Device, qs(t[4955]));
    PC_DALI->setTabText(TS_SetAccess, qs(t[text_rules_tab]));
    PC_DALI->setTabText(TS_Functions, qs(t[text_functions_tab]));
    const std::pair<QPushButton*, int> buttons[] = {
        {Btn_OK, 4502}, {Btn_Cancel, 4503}, {Btn_SelectAll, 4504}, {Btn_ClearAll, 4505}};
    for (const auto& [b, text] : buttons) {
        b->setText(qs(t[text]));
        b->setToolTip(qs(t[text + 4]));
    }

    core::Grid& devices = model_.devices.grid();
    for (const ShownColumn& c : device_columns)
        devices.set_text(0, c.col, t[c.header]);
    model_.devices.set_names(t);
    model_.dali2.set_texts(t);
    ACG_DALI_Device->grid_model()->headers_changed();
    ACG_DALI_Device->grid_model()->items_changed();
    ASG->grid_model()->items_changed();
    widen_for_headers(ACG_DALI_Device, device_columns);
    refresh(ACG_DALI_Device);
    refresh(ASG);

    const auto headers = [&](Dali2Table table, std::vector<std::string>& hints, GridView* view) {
        core::Grid& grid = model_.dali2.grid(table);
        const auto columns = columns_of(table);
        // One hint per column from the first data column on; the view keeps one per grid column.
        hints.clear();
        std::vector<std::string> per_column(static_cast<std::size_t>(grid.col_count()));
        for (const ShownColumn& c : columns) {
            grid.set_text(0, c.col, t[c.header]);
            if (c.col == 0) continue;
            hints.push_back(t[c.hint]);
            per_column[static_cast<std::size_t>(c.col)] = hints.back();
        }
        view->grid_model()->set_header_hints(per_column);
        view->grid_model()->headers_changed();
        view->set_corner_text(qs(t[columns.front().header]));
        widen_for_headers(view, columns.subspan(1));
    };
    headers(Dali2Table::rules, Hint, ASG);
    headers(Dali2Table::functions, Hint_Fun, ACG);
}

void TFDALI_Access::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFDALI_Access::FormShow() {
    const core::Result<> loaded = model_.load(files_.File_DALI_Access, files_.File_DALI2_Access);
    for (GridView* v : {ACG_DALI_Device, ASG, ACG}) {
        refresh(v);
        v->set_current_cell(1, v == ACG_DALI_Device ? int(dev::Enable) : 1);
        // The first cell is where the keys start, not a choice: it shows no selection.
        v->clearSelection();
        v->scrollToTop();
    }
    if (PC_DALI->currentIndex() == TS_Device) ACG_DALI_Device->setFocus();
    L_Status->clear();
    PC_DALIChange();
    // Shown once the dialog is on screen, over it.
    if (!loaded) {
        QMetaObject::invokeMethod(
            this,
            [this, failure = loaded.failure()] { core::show_warning(prompter_, texts_, failure); },
            Qt::QueuedConnection);
    }
}

void TFDALI_Access::PC_DALIChange() {
    const bool devices = PC_DALI->currentIndex() == TS_Device;
    Btn_SelectAll->setVisible(devices);
    Btn_ClearAll->setVisible(devices);
    for (QPushButton* b : {Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow})
        b->setVisible(!devices);
    // A Mnemonic still in its editor counts for the function choices.
    commit_edits();
    model_.dali2.Compile_Function();
    ASG->grid_model()->items_changed();
}

void TFDALI_Access::refresh(GridView* view) {
    view->grid_model()->grid_changed();
}

void TFDALI_Access::commit_edits() {
    for (GridView* v : {ACG_DALI_Device, ASG, ACG})
        v->commit_edit();
}

bool TFDALI_Access::Controllo_dati() {
    const core::Result<> checked = model_.Controllo_dati(texts_);
    if (checked) return true;
    if (const auto failed = model_.dali2.first_failure()) {
        PC_DALI->setCurrentWidget(view(failed->table));
        view(failed->table)->show_cell(failed->row, failed->column);
    }
    core::show_error(prompter_, texts_, checked.failure());
    return false;
}

void TFDALI_Access::Btn_OKClick() {
    commit_edits();
    // The gap first: checks on the shortened list would name its effects, not its cause.
    if (!keep_rows_left_out()) return;
    if (!Controllo_dati()) return;
    // A file under another root was not read: it is replaced only when the installer says so.
    if (const auto question = model_.replace_question(texts_);
        question && !prompter_.ask_default_no(*question))
        return;
    // Someone else wrote the files since they were shown (an import): not overwritten unasked.
    if (const auto question =
            model_.overwrite_question(texts_, files_.File_DALI_Access, files_.File_DALI2_Access);
        question && !prompter_.ask_default_no(*question))
        return;
    const core::WriteResult written =
        model_.save(files_.File_DALI_Access, files_.File_DALI2_Access);
    if (!written) {
        core::show_error(prompter_, texts_, written.failure().under(text_save_error));
        return;
    }
    accept();
}

bool TFDALI_Access::keep_rows_left_out() {
    // In the order the file holds them: the functions, then the rules.
    for (const auto& [table, page, tab_text] :
         {std::tuple(Dali2Table::functions, TS_Functions, text_functions_tab),
          std::tuple(Dali2Table::rules, TS_SetAccess, text_rules_tab)}) {
        const auto left_out = model_.dali2.rows_left_out(table);
        if (!left_out) continue;
        if (prompter_.ask_default_no(
                core::rows_left_out_question(texts_, texts_[tab_text], *left_out)))
            continue;
        // Back to the empty row that ends the list, ready to fill it.
        PC_DALI->setCurrentIndex(page);
        GridView* v = view(table);
        v->set_current_cell(left_out->empty_row, table == Dali2Table::rules
                                                     ? int(rule::DeviceSensor)
                                                     : int(fun::Function));
        v->scrollTo(v->currentIndex());
        v->setFocus();
        return false;
    }
    return true;
}

void TFDALI_Access::reject() {
    // A value still in its cell editor is an edit too.
    commit_edits();
    if (model_.changed_since_load() && !prompter_.ask_default_no(texts_[text_discard_changes]))
        return;
    QDialog::reject();
}

void TFDALI_Access::Btn_SelectAllClick() {
    commit_edits();
    model_.devices.set_all(dev::Enable, "Y");
    refresh(ACG_DALI_Device);
}

void TFDALI_Access::Btn_ClearAllClick() {
    commit_edits();
    model_.devices.set_all(dev::Enable, "N");
    refresh(ACG_DALI_Device);
}

void TFDALI_Access::MinMaxValueClick(bool select) {
    commit_edits();
    model_.devices.set_all(dev::MinMaxValue, select ? "Y" : "N");
    refresh(ACG_DALI_Device);
}

void TFDALI_Access::RecallLevelClick(int choice) {
    commit_edits();
    model_.devices.set_all(dev::RecallLevel,
                           model_.devices.recall_choices()[static_cast<std::size_t>(choice)]);
    refresh(ACG_DALI_Device);
}

void TFDALI_Access::Btn_DelRowClick() {
    commit_edits();
    Dali2Table table;
    if (!shown_table(table)) return;
    if (model_.dali2.delete_row(table, view(table)->current_grid_row(), prompter_, texts_))
        show_reference_changes();
}

void TFDALI_Access::Btn_InsRowClick() {
    commit_edits();
    Dali2Table table;
    if (!shown_table(table)) return;
    model_.dali2.insert_row(table, view(table)->current_grid_row());
    show_reference_changes();
}

void TFDALI_Access::Btn_CopyRowClick() {
    commit_edits();
    Dali2Table table;
    if (!shown_table(table)) return;
    model_.dali2.copy_row(table, view(table)->current_grid_row(), clipboard_);
}

void TFDALI_Access::Btn_PasteRowClick() {
    commit_edits();
    Dali2Table table;
    if (!shown_table(table)) return;
    if (model_.dali2.paste_row(table, view(table)->current_grid_row(), clipboard_, prompter_,
                               texts_))
        show_reference_changes();
}

void TFDALI_Access::show_reference_changes() {
    // A row operation on the functions also rewrites references in the rules.
    refresh(ASG);
    refresh(ACG);
    const core::ReferenceChanges& changes = model_.dali2.reference_changes();
    if (changes == core::ReferenceChanges{}) {
        L_Status->clear();
        return;
    }
    L_Status->setText(qs(core::fill_numbers(texts_[text_references_changed],
                                            {changes.renumbered, changes.cleared})));
}

} // namespace corvane::ui
