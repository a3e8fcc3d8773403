#pragma once

#include <QStyledItemDelegate>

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

// A drop-down list of the column's items; editable, it also takes free text. A choice from
// the list is committed at once.
class ListDelegate : public GridItemDelegate {
public:
    ListDelegate(GridView* view, bool editable);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    bool editable_;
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
