#pragma once

#include "core/common/grid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace corvane::ui {

// Shows a core Grid in a QTableView. Row 0 of the grid becomes the horizontal header, column 0
// the vertical header (the row numbers), hidden columns are left out. The model reads and
// writes the grid's cells directly, so a change made in core shows after grid_changed().
class GridModel : public QAbstractTableModel {
public:
    enum Role {
        EditorRole = Qt::UserRole + 1, // the column's core::CellEditor, as an int
        ItemsRole,                     // the column's list items, a QStringList
    };

    explicit GridModel(core::Grid& grid, QObject* parent = nullptr);

    core::Grid& grid() { return grid_; }
    const core::Grid& grid() const { return grid_; }

    // Grid coordinates of a view index and back. A hidden column has no view column (-1).
    int grid_row(const QModelIndex& index) const { return index.row() + 1; }
    int grid_column(int view_column) const;
    int view_column(int grid_column) const;
    QModelIndex index_of(int grid_row, int grid_column) const;

    // Header hints, one per grid column (column 0 included); an empty hint shows none.
    void set_header_hints(const std::vector<std::string>& hints);

    // The background of a column's cells; read-only cells keep their own.
    void set_column_tint(int grid_column, const QColor& color);
    // A list column whose choices depend on the row: they are asked for when an editor opens.
    void set_row_items(int grid_column,
                       std::function<const std::vector<std::string>&(int grid_row)> items);
    // Retakes the columns' list items from the grid after the core changed them.
    void items_changed();

    // Repaints every cell after the core changed them.
    void grid_changed();
    // Retakes the header texts from row 0 and column 0.
    void headers_changed();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const core::GridCell& cell(const QModelIndex& index) const;
    core::CellEditor editor(int view_column) const;
    bool is_check(const QModelIndex& index) const;

    core::Grid& grid_;
    std::vector<int> columns_;       // grid column of each view column
    std::vector<QStringList> items_; // list items of each view column
    std::vector<QString> hints_;     // hint of each view column
    std::vector<QVariant> tints_;    // background of each view column, or none
    std::vector<std::function<const std::vector<std::string>&(int)>> row_items_;
};

// A check cell shows ticked for "Y" with blanks and case aside, the reading the window checks
// use (the compiler reads some flags more strictly; see core::yes_exact and yes_any_case).
bool is_yes(const std::string& text);

} // namespace corvane::ui
