#include "ui/common/grid_view.h"

#include "core/common/row_operations.h"
#include "core/shell/app_state.h"
#include "ui/common/grid_delegates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QTextDocument>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace corvane::ui {

// Paints a header-like text on the table's top-left corner button, over the row numbers.
class CornerLabel : public QObject {
public:
    CornerLabel(QAbstractButton* corner, QObject* parent) : QObject(parent), corner_(corner) {
        corner_->installEventFilter(this);
    }
    void set_text(const QString& text) {
        text_ = text;
        // The text is kept here and not in the button, so the button has to be told to repaint.
        corner_->update();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Events other than the button's painting go on to it unchanged.
        if (object != corner_ || event->type() != QEvent::Paint) return false;
        QStyleOptionHeader option;
        option.initFrom(corner_);
        // The button takes no clicks, but reads as a header, not greyed out.
        option.state |= QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Active);
        option.rect = corner_->rect();
        option.text = text_;
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        QStylePainter painter(corner_);
        painter.drawControl(QStyle::CE_Header, option);
        // Ends the paint event here; otherwise the button would paint itself over the label.
        return true;
    }

private:
    QAbstractButton* corner_;
    QString text_;
};

GridView::GridView(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setItemDelegate(new GridItemDelegate(this));

    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 8);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setFixedWidth(40);

    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    // A double-click on a header, on a section or on its edge, fits the column only when the
    // option says so; the table's own fitting on the edge is replaced by that rule.
    disconnect(header, &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { header_double_clicked(column); });
    connect(header, &QHeaderView::sectionDoubleClicked, this,
            [this](int column) { header_double_clicked(column); });

    // With single cells selected, the table itself does nothing on a click on a row number.
    connect(rows, &QHeaderView::sectionClicked, this,
            [this](int view_row) { row_number_clicked(view_row); });

    setCornerButtonEnabled(false);
    if (auto* corner = findChild<QAbstractButton*>()) corner_ = new CornerLabel(corner, this);
}

void GridView::set_grid_model(GridModel* model) {
    model_ = model;
    setModel(model);
    // One delegate of each kind serves all columns of that kind. The view is their parent and so
    // deletes them; setItemDelegateForColumn() does not take ownership.
    auto* list = new ListDelegate(this, false);
    auto* editable_list = new ListDelegate(this, true);
    auto* check = new CheckDelegate(this);
    for (int v = 0; v < model->columnCount(); ++v) {
        // The loop runs over view columns, while the grid knows a column by its own number; hidden
        // columns make the two differ.
        switch (model->grid().column(model->grid_column(v)).editor) {
        case core::CellEditor::list:
            setItemDelegateForColumn(v, list);
            break;
        case core::CellEditor::editable_list:
            setItemDelegateForColumn(v, editable_list);
            break;
        case core::CellEditor::check_text:
        case core::CellEditor::check_box:
            setItemDelegateForColumn(v, check);
            break;
        case core::CellEditor::text:
            break;
        }
    }
}

void GridView::set_column_width(int grid_column, int width) {
    // The row numbers are the vertical header, not a column of the model, so their width can be
    // set before there is a model.
    if (grid_column == 0) {
        verticalHeader()->setFixedWidth(width);
        return;
    }
    if (!model_) return;
    const int v = model_->view_column(grid_column);
    // The width of a hidden column is ignored.
    if (v >= 0) setColumnWidth(v, width);
}

void GridView::set_corner_text(const QString& text) {
    if (corner_) corner_->set_text(text);
}

int GridView::current_grid_row() const {
    const QModelIndex current = currentIndex();
    // View row 4 is grid row 5. With no current cell the answer is 1, the first data row, so it
    // cannot be used to tell whether a cell is current.
    return current.isValid() ? current.row() + 1 : 1;
}

void GridView::set_current_cell(int grid_row, int grid_column) {
    if (!model_) return;
    setCurrentIndex(model_->index_of(grid_row, grid_column));
}

void GridView::show_cell(int grid_row, int grid_column) {
    if (!model_) return;
    const int v = model_->view_column(grid_column);
    // A hidden column falls back to the first shown one, so that the row at least comes into view:
    // grid row 3 with a hidden column goes to view row 2, column 0. A row outside the table gives
    // an invalid index and nothing moves.
    const QModelIndex at = model_->index(grid_row - 1, v >= 0 ? v : 0);
    if (!at.isValid()) return;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
    setFocus(Qt::OtherFocusReason);
}

void GridView::commit_edit() {
    QWidget* editor = indexWidget(currentIndex());
    // The state is tested too, because indexWidget() also returns a widget that was placed in a
    // cell without any editing.
    if (!editor || state() != QAbstractItemView::EditingState) return;
    // Closing alone would drop what was typed, so the value goes to the model first.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool GridView::enter_jump_enabled() const {
    return options_ && options_().enter_jumps;
}

void GridView::enter_jump() {
    // Called by the delegate once its editor is committed and closed. The result is not needed, as
    // the delegate has used up the key either way.
    jump(true);
}

// Gives true when the key has been dealt with; on false, keyPressEvent() hands the key to the
// table. It is asked about other keys as well as Enter, with key_is_enter telling them apart.
bool GridView::jump(bool key_is_enter) {
    if (!model_ || !options_) return false;
    const QModelIndex current = currentIndex();
    // The view's columns are the shown data columns; the grid counts the row numbers as 0.
    core::GridPosition at{current.isValid() ? current.row() + 1 : 0,
                          current.isValid() ? current.column() + 1 : 0};
    if (!core::Grid_Enter_Jump(model_->grid(), at, key_is_enter, options_().enter_jumps))
        return false;
    // The position is turned back into view numbers: row 3, column 2 becomes view row 2, column 1.
    // A zero in either place names no data cell, and the current cell then stays.
    if (at.row > 0 && at.col > 0) setCurrentIndex(model_->index(at.row - 1, at.col - 1));
    return true;
}

bool GridView::at_edge(bool next) const {
    const QModelIndex current = currentIndex();
    // With no model or no current cell there is nothing to step through, so Tab goes straight on
    // to the next control.
    if (!model() || !current.isValid()) return true;
    // In a table of 4 rows and 3 columns the last cell is row 3, column 2; going back, the edge is
    // row 0, column 0.
    return next ? current.row() == model()->rowCount() - 1 &&
                      current.column() == model()->columnCount() - 1
                : current.row() == 0 && current.column() == 0;
}

// QWidget's focus step, not the item view's: the item view's moves between cells, and these
// calls are there to leave the table.
void GridView::leave(bool next) {
    QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
}

bool GridView::focusNextPrevChild(bool next) {
    // At the edge the item view would wrap round to the other end of the table and hold the focus
    // there.
    if (at_edge(next))
        return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
    return QTableView::focusNextPrevChild(next);
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool moving = hint == QAbstractItemDelegate::EditNextItem ||
                        hint == QAbstractItemDelegate::EditPreviousItem;
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    // Tab in an open editor arrives as one of the two moving hints. Away from the edge the base
    // class closes the editor and opens the neighbouring cell's.
    if (!moving || !at_edge(next)) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // The hint is withheld so that the base class does not wrap round and open an editor at the
    // other end; the focus then moves on from the closed cell.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    leave(next);
}

void GridView::row_number_clicked(int view_row) {
    const QModelIndex current = currentIndex();
    const QModelIndex at = model()->index(view_row, current.isValid() ? current.column() : 0);
    if (!at.isValid()) return;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

namespace {

// The line the installer types into in a cell's editor, if it has one.
QLineEdit* line_of(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return line;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->lineEdit();
    return nullptr;
}

bool is_ctrl_enter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == SelectedClicked && (editTriggers() & SelectedClicked)) {
        // The cell's delegate takes the click first: a check box toggles.
        if (QTableView::edit(index, NoEditTriggers, event)) return true;
        // The release that ends a double-click is no click of its own.
        if (std::exchange(last_trigger_, trigger) == DoubleClicked) return false;
        // The table's own wait for a possible double-click dropped the keys typed during it.
        clicked_ = index;
        click_timer_.start(QApplication::doubleClickInterval(), this);
        return false;
    }
    last_trigger_ = trigger;
    click_timer_.stop();
    const bool editing = QTableView::edit(index, trigger, event);
    QWidget* editor = editing ? indexWidget(index) : nullptr;
    if (editor) {
        // Installed after the delegate's filter, so it sees the editor's keys first.
        editor->installEventFilter(this);
        // F2 and a double-click edit inside the text; a typed key or a click on the current
        // cell starts with the whole text selected, so what is typed replaces it.
        if (trigger == EditKeyPressed || trigger == DoubleClicked) {
            if (QLineEdit* line = line_of(editor)) {
                line->deselect();
                line->end(false);
            }
        }
    }
    return editing;
}

void GridView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != click_timer_.timerId()) {
        QTableView::timerEvent(event);
        return;
    }
    click_timer_.stop();
    if (clicked_.isValid() && clicked_ == currentIndex() && state() != EditingState) edit(clicked_);
}

bool GridView::act_on_current() {
    const QModelIndex current = currentIndex();
    return current.isValid() && model_ && on_cell_action &&
           on_cell_action(model_->grid_row(current), model_->grid_column(current.column()));
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        auto* editor = qobject_cast<QWidget*>(watched);
        if (tab && (key->modifiers() & Qt::ControlModifier) && editor && editor != viewport()) {
            commitData(editor);
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            leave(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (is_ctrl_enter(key) && editor && editor != viewport() && on_cell_action) {
            commitData(editor);
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            act_on_current();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void GridView::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        leave(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (is_ctrl_enter(event)) {
        act_on_current();
        event->accept();
        return;
    }
    if (jump(event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    click_timer_.stop();
    last_trigger_ = DoubleClicked;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && model_ && on_cell_action &&
        on_cell_action(model_->grid_row(index), model_->grid_column(index.column()))) {
        // The double-click's first click on a selected cell may have opened the cell's own
        // editor meanwhile; the action took its place.
        if (state() == QAbstractItemView::EditingState) {
            if (QWidget* editor = indexWidget(currentIndex()))
                closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// Gives the whole text of a cell that is too narrow for it, and an empty string when there is
// nothing to add to what the cell shows.
QString GridView::cut_off_text(const QModelIndex& index) const {
    const QString shown = index.data(Qt::DisplayRole).toString();
    // A cell with a check state shows only its box.
    if (shown.isEmpty() || index.data(Qt::CheckStateRole).isValid()) return {};
    // The text's room as the item delegates lay the cell out: the cell less the style's margins.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.index = index;
    option.rect = visualRect(index);
    option.text = shown;
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QStyle* s = style();
    const QRect room = s->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
    // The margin counts on both sides: in a room of 100 with a margin of 3, a text up to 94 wide
    // fits and gets no hint.
    if (QFontMetrics(option.font).horizontalAdvance(shown) <= room.width() - 2 * margin) return {};
    // The edit text and not the shown one, which has marks in place of its line breaks.
    return index.data(Qt::EditRole).toString();
}

bool GridView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    QString whole = index.isValid() ? cut_off_text(index) : QString();
    const QString hint =
        index.isValid() && model_ && cell_hint
            ? cell_hint(model_->grid_row(index), model_->grid_column(index.column()))
            : QString();
    if (!hint.isEmpty() && whole.isEmpty()) {
        // The window's own words, shown as they are.
        QToolTip::showText(help->globalPos(), hint, viewport(), visualRect(index));
    } else if (whole.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        if (!hint.isEmpty()) whole += "\n\n" + hint;
        // As plain text: a topic or template full of markup shows as typed. Its lines stay as
        // they are unless one is too long for a hint.
        constexpr qsizetype longest_kept_line = 120;
        QString text = whole;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
        const QStringList lines = text.split('\n');
        const bool wrap = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.size() > longest_kept_line;
        });
        QToolTip::showText(
            help->globalPos(),
            Qt::convertFromPlainText(text, wrap ? Qt::WhiteSpaceNormal : Qt::WhiteSpacePre),
            viewport(), visualRect(index));
    }
    return true;
}

void GridView::header_double_clicked(int view_column) {
    // Both double-click signals of the header end here. Without options the column keeps its
    // width.
    if (options_ && core::Grid_Header_Auto_Size(options_().header_auto_size, 0))
        resizeColumnToContents(view_column);
}

} // namespace corvane::ui
