#pragma once

#include "ui/common/grid_model.h"

#include <QBasicTimer>
#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>

namespace corvane::core {
struct TableOptions;
}

namespace corvane::ui {

// The table of every window: a QTableView over a GridModel with the editor of each column,
// the row numbers as a fixed column on the left, and, when asked for, the two table options
// of the program: Enter moves to the next cell, a double-click on a header fits its column.
class GridView : public QTableView {
public:
    explicit GridView(QWidget* parent = nullptr);
    using QTableView::edit; // the public edit(index) stays beside the override below

    // Shows a model and gives each column the editor its grid column asks for.
    void set_grid_model(GridModel* model);
    GridModel* grid_model() const { return model_; }

    // Follows the program's table options, read from the source each time a key or click asks.
    using TableOptionsSource = std::function<core::TableOptions()>;
    void use_table_options(TableOptionsSource options) { options_ = std::move(options); }

    // Width of a grid column; column 0 is the row-number column.
    void set_column_width(int grid_column, int width);
    // The text over the row numbers.
    void set_corner_text(const QString& text);

    // The grid row of the current cell; row 1 when there is none.
    int current_grid_row() const;
    void set_current_cell(int grid_row, int grid_column);
    // Puts the installer on a cell: current, selected, scrolled into view and focused. A cell
    // of a column that is not shown gives way to the first shown cell of its row.
    void show_cell(int grid_row, int grid_column);
    // Commits and closes an open editor, so a button acts on what the user typed.
    void commit_edit();

    // Enter navigation, for the view and for its open editors.
    bool enter_jump_enabled() const;
    void enter_jump();

    // The whole text of a cell whose shown text does not fit its width and is cut with "…";
    // empty when it fits. Such a cell shows its whole text as a hint.
    QString cut_off_text(const QModelIndex& index) const;

    // The action of a cell, with its grid row and column: called on a double-click on a data
    // cell and on Ctrl+Enter on the current one, also from its open editor (which is then
    // committed and closed). True when it acted; the cell's own editor is then not opened.
    std::function<bool(int grid_row, int grid_column)> on_cell_action;

    // A hint of a data cell besides its cut-off text, with its grid row and column; empty for
    // none.
    std::function<QString(int grid_row, int grid_column)> cell_hint;

protected:
    // Tab leaves the table at its last cell and Shift+Tab at its first, so the buttons around
    // it can be reached by keyboard; Ctrl+Tab and Ctrl+Shift+Tab leave it at once, also from
    // an open editor.
    bool focusNextPrevChild(bool next) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Grid_Enter_Jump on the current cell; true when the key is consumed.
    bool jump(bool key_is_enter);
    void header_double_clicked(int view_column);
    // True when the current cell is the last one Tab reaches (next) or the first one.
    bool at_edge(bool next) const;
    // Moves the focus to the control before or after the table.
    void leave(bool next);
    // The cell action of the current cell; true when it acted.
    bool act_on_current();
    // Makes a clicked row number's row the current one, and selects it.
    void row_number_clicked(int view_row);

    GridModel* model_ = nullptr;
    TableOptionsSource options_;
    class CornerLabel* corner_ = nullptr;
    // A click on the current cell opens its editor once the double-click interval has passed;
    // a key typed meanwhile opens it at once, with that key.
    QBasicTimer click_timer_;
    QPersistentModelIndex clicked_;
    EditTrigger last_trigger_ = NoEditTriggers;
};

} // namespace corvane::ui
