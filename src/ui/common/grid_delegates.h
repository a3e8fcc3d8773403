#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace corvane::ui {

class GridView;

// The editor of a text cell, and the base of the other delegates: Enter in an open editor
// commits it and, when the grid's Enter navigation is on, moves to the next cell.
class GridItemDelegate : public QStyledItemDelegate {
public:
    explicit GridItemDelegate(GridView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    GridView* view_;
};

// A drop-down list of the column's items; editable, it also takes free text.
// - A fresh editor has its whole text selected, so the key that opened it replaces the text.
// - A fixed list finds its item by the prefix typed at a person's pace, the key that opened
//   the editor included; a prefix that matches no item changes nothing.
// - The arrow keys step through the items and keep the editor open; a choice from the open
//   list is committed and closes it. Both are picks, reported to `picked` with the grid row
//   and the item, while a typed text that happens to name an item is not.
class ListDelegate : public GridItemDelegate {
public:
    using Picked = std::function<void(int grid_row, const QString& item)>;
    ListDelegate(GridView* view, bool editable, Picked picked = {});

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    bool editable_;
    Picked picked_;
};

// A check box centred in its cell, for check cells ("Y"/"N") and the cells of check-box grids:
// a click anywhere in the cell, or the space bar, toggles it. Cells without a check state are
// drawn and edited as text.
class CheckDelegate : public GridItemDelegate {
public:
    using GridItemDelegate::GridItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace corvane::ui
