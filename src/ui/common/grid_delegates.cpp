#include "ui/common/grid_delegates.h"

#include "ui/common/grid_model.h"
#include "ui/common/grid_view.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace corvane::ui {

namespace {

// The tables set no length limit on a text; a line edit's own limit is 32767 characters.
constexpr int no_length_limit = 1 << 30;

bool is_enter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

GridItemDelegate::GridItemDelegate(GridView* view) : QStyledItemDelegate(view), view_(view) {}

QWidget* GridItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(no_length_limit);
    return editor;
}

bool GridItemDelegate::eventFilter(QObject* object, QEvent* event) {
    if (is_enter(event) && view_ && view_->enter_jump_enabled()) {
        auto* editor = qobject_cast<QWidget*>(object);
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        view_->enter_jump();
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

ListDelegate::ListDelegate(GridView* view, bool editable)
    : GridItemDelegate(view), editable_(editable) {}

QWidget* ListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    auto* combo = new QComboBox(parent);
    combo->setEditable(editable_);
    combo->addItems(index.data(GridModel::ItemsRole).toStringList());
    combo->setMaxVisibleItems(16);
    if (editable_) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        // No completion: typing "$" must stay "$", not turn into the list's "$VALUE$".
        combo->setCompleter(nullptr);
        combo->lineEdit()->setMaxLength(no_length_limit);
    }
    auto* self = const_cast<ListDelegate*>(this);
    connect(combo, &QComboBox::activated, self, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
    });
    return combo;
}

void ListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (editable_)
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
}

void ListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // A list cell holding a value that is not among the items keeps it until one is chosen.
    if (!editable_ && combo->currentIndex() < 0) return;
    model->setData(index, combo->currentText(), Qt::EditRole);
}

void CheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid()) return QStyledItemDelegate::paint(painter, option, index);

    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    QStyleOptionViewItem box = option;
    box.rect = QRect(0, 0, style->pixelMetric(QStyle::PM_IndicatorWidth, &box, widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &box, widget));
    box.rect.moveCenter(option.rect.center());
    box.state = option.state & ~QStyle::State_HasFocus;
    // Every cell is painted for the same view: a style that animates a check box's change of
    // state by the widget it belongs to (the Windows style does) would draw the mark of the cell
    // painted before instead of this cell's.
    box.styleObject = nullptr;
    box.state |= state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    if (!(index.flags() & Qt::ItemIsUserCheckable)) box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool CheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid()) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const bool checkable =
        (index.flags() & Qt::ItemIsUserCheckable) && (index.flags() & Qt::ItemIsEnabled);
    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        toggle =
            mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Each click of a double-click toggles; the double-click itself opens nothing.
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        break;
    }
    default:
        return false;
    }
    if (!toggle || !checkable) return false;
    const bool on = state.toInt() == Qt::Checked;
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace corvane::ui
