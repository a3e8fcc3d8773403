/*
 * Translates between a core grid, whose row 0 and column 0 hold header texts, and the zero-based
 * cells of a Qt view. The constructor takes the shown columns into columns_, and the lists of
 * items, hints, tints and row functions run parallel to it, one entry per view column. Cell texts
 * and ticks are read from the grid on each request, while column items and hints are copies that
 * must be retaken after a change. Edits made in the view go through setData() straight into the
 * grid.
 */
#include "ui/common/grid_model.h"

#include "core/common/text_util.h"
#include "ui/common/qt_text.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

namespace corvane::ui {

namespace {

using core::CellEditor;

const QColor read_only_background(236, 236, 236);

// Line breaks of a multi-line text (a topic template) would show only a slice of the text in a
// one-line cell; the cell shows a mark in their place instead.
QString one_line(const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) return qs(text);
    QString shown = qs(text);
    // The pair is replaced first, so "a\r\nb" shows one mark between the letters; the single
    // characters, taken first, would give two.
    shown.replace(QLatin1String("\r\n"), QStringLiteral(u"\u21B5"));
    shown.replace(QLatin1Char('\r'), QChar(0x21B5));
    shown.replace(QLatin1Char('\n'), QChar(0x21B5));
    return shown;
}

} // namespace

bool is_yes(const std::string& text) {
    return core::yes_trimmed_any_case(text);
}

namespace {

QStringList to_list(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items)
        list.push_back(qs(item));
    return list;
}

} // namespace

GridModel::GridModel(core::Grid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
    for (int c : grid_.visible_columns()) {
        // Column 0 is served by headerData() instead. With grid columns 0, 1 and 3 visible,
        // columns_ holds 1 and 3, so view column 1 is grid column 3.
        if (c == 0) continue;
        columns_.push_back(c);
    }
    // An index that is valid for columns_ has to be valid for each of these lists too, as data()
    // looks them up without a further check.
    items_.resize(columns_.size());
    hints_.resize(columns_.size());
    tints_.resize(columns_.size());
    row_items_.resize(columns_.size());
    items_changed();
}

// No signal is sent: an editor opened later asks for ItemsRole and gets the new list, while one
// already open keeps the items it was filled with.
void GridModel::items_changed() {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        items_[i] = to_list(grid_.column(columns_[i]).items);
}

void GridModel::set_column_tint(int grid_column, const QColor& color) {
    const int v = view_column(grid_column);
    // A tint for a hidden column is dropped, as it has no view column to belong to.
    if (v >= 0) tints_[static_cast<std::size_t>(v)] = QBrush(color);
}

void GridModel::set_row_items(int grid_column,
                              std::function<const std::vector<std::string>&(int)> items) {
    const int v = view_column(grid_column);
    // data() asks this function ahead of the column's own items; an empty function brings those
    // back.
    if (v >= 0) row_items_[static_cast<std::size_t>(v)] = std::move(items);
}

int GridModel::grid_column(int view_column) const {
    if (view_column < 0 || view_column >= static_cast<int>(columns_.size())) return -1;
    return columns_[static_cast<std::size_t>(view_column)];
}

int GridModel::view_column(int grid_column) const {
    const auto at = std::find(columns_.begin(), columns_.end(), grid_column);
    return at == columns_.end() ? -1 : static_cast<int>(at - columns_.begin());
}

QModelIndex GridModel::index_of(int grid_row, int grid_column) const {
    // A hidden column, or a row outside the data such as header row 0, gives an invalid index,
    // which callers must expect.
    return index(grid_row - 1, view_column(grid_column));
}

void GridModel::set_header_hints(const std::vector<std::string>& hints) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const auto c = static_cast<std::size_t>(columns_[i]);
        // The hints count grid columns, so they are looked up by the grid number and stored by the
        // view number. A list that is too short clears the hints of the columns beyond its end.
        hints_[i] = c < hints.size() ? qs(hints[c]) : QString();
    }
}

void GridModel::grid_changed() {
    // An empty table has no first and last cell to name in the signal.
    if (rowCount() == 0 || columnCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::headers_changed() {
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // A cell has no children, so a valid parent has no rows. A grid of 5 rows has 4 here, as row 0
    // is the header.
    return parent.isValid() ? 0 : grid_.row_count() - 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The index must be valid: the column is used to look up columns_ without a check.
const core::GridCell& GridModel::cell(const QModelIndex& index) const {
    return grid_.cell(index.row() + 1, columns_[static_cast<std::size_t>(index.column())]);
}

CellEditor GridModel::editor(int view_column) const {
    return grid_.column(columns_[static_cast<std::size_t>(view_column)]).editor;
}

bool GridModel::is_check(const QModelIndex& index) const {
    // There are two kinds of check cell: those of a column whose text is the state, and single
    // cells that carry their own tick.
    return editor(index.column()) == CellEditor::check_text || cell(index).has_check;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const core::GridCell& c = cell(index);
    const CellEditor kind = editor(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // The letter is held back so that the cell shows just its box; EditRole still gives it.
        if (kind == CellEditor::check_text) return {};
        return one_line(c.text);
    case Qt::EditRole:
        return qs(c.text);
    case Qt::CheckStateRole:
        if (kind == CellEditor::check_text) return is_yes(c.text) ? Qt::Checked : Qt::Unchecked;
        if (c.has_check) return c.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // Tested before the tint, so a read-only cell stays grey in a tinted column.
        if (c.read_only) return QBrush(read_only_background);
        return tints_[static_cast<std::size_t>(index.column())];
    case EditorRole:
        return static_cast<int>(kind);
    case ItemsRole:
        // The function takes a grid row, one more than the view's row.
        if (const auto& items = row_items_[static_cast<std::size_t>(index.column())])
            return to_list(items(grid_row(index)));
        return items_[static_cast<std::size_t>(index.column())];
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags() already keeps the view from editing a read-only cell; this also refuses callers that
    // write to the model directly.
    if (!index.isValid() || cell(index).read_only) return false;
    core::GridCell& c =
        grid_.cell(index.row() + 1, columns_[static_cast<std::size_t>(index.column())]);
    if (role == Qt::CheckStateRole && is_check(index)) {
        const bool on = value.toInt() == Qt::Checked;
        // A cell with its own tick keeps its text. Otherwise the whole text is replaced by one
        // letter, so a ticked " y " becomes "N" when unticked.
        if (c.has_check)
            c.checked = on;
        else
            c.text.assign(1, on ? 'Y' : 'N');
    } else if (role == Qt::EditRole) {
        std::string text = utf8(value.toString());
        // An unchanged text counts as a success but sends no change signal.
        if (text == c.text) return true;
        c.text = std::move(text);
    } else {
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cell(index).read_only) return f;
    // Check cells are not marked editable, so no text editor opens over the box.
    if (is_check(index)) return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // Section 0 is grid row 1, whose header text stands in column 0.
        if (role == Qt::DisplayRole && section >= 0 && section < rowCount())
            return qs(grid_.text(section + 1, 0));
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    if (section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return qs(grid_.text(0, grid_column(section)));
    if (role == Qt::ToolTipRole && !hints_[static_cast<std::size_t>(section)].isEmpty())
        return hints_[static_cast<std::size_t>(section)];
    return {};
}

} // namespace corvane::ui
