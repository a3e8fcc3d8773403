#include "ui/common/grid_delegates.h"

#include "ui/common/grid_model.h"
#include "ui/common/grid_view.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace corvane::ui {

namespace {

// The tables set no length limit on a text; a line edit's own limit is 32767 characters.
constexpr int no_length_limit = 1 << 30;

bool is_enter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The drop-down of a list cell.
class GridCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Called when a key or the wheel made another item the current one.
    std::function<void()> on_step;

    // True once after the open list closed on a choice: the activation that follows is one.
    bool take_list_choice() { return std::exchange(list_closed_, false); }

    void showPopup() override {
        if (!popup_watched_) {
            view()->installEventFilter(this);
            popup_watched_ = true;
        }
        QComboBox::showPopup();
    }
    void hidePopup() override {
        list_closed_ = true;
        QComboBox::hidePopup();
        // A list closed without a choice: nothing follows.
        QMetaObject::invokeMethod(
            this, [this] { list_closed_ = false; }, Qt::QueuedConnection);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        int step = 0;
        if (mods == Qt::NoModifier) {
            switch (event->key()) {
            case Qt::Key_Up:
                step = -1;
                break;
            case Qt::Key_Down:
                step = 1;
                break;
            case Qt::Key_PageUp:
                step = -page;
                break;
            case Qt::Key_PageDown:
                step = page;
                break;
            // In an editable list these move in the typed text.
            case Qt::Key_Home:
                step = isEditable() ? 0 : -count();
                break;
            case Qt::Key_End:
                step = isEditable() ? 0 : count();
                break;
            default:
                break;
            }
        }
        if (step != 0) {
            step_by(step);
            event->accept();
            return;
        }
        if (!isEditable() && type_ahead(event, [this](int i) {
                if (i != currentIndex()) choose(i);
            })) {
            event->accept();
            return;
        }
        QComboBox::keyPressEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override {
        const int delta = event->angleDelta().y();
        if (delta != 0) step_by(delta > 0 ? -1 : 1);
        event->accept();
    }

    // The open list of a fixed list finds by the typed prefix too.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view() && event->type() == QEvent::KeyPress && !isEditable()) {
            QAbstractItemView* list = view();
            if (type_ahead(static_cast<QKeyEvent*>(event),
                           [list](int i) { list->setCurrentIndex(list->model()->index(i, 0)); }))
                return true;
        }
        return QComboBox::eventFilter(watched, event);
    }

private:
    static constexpr int page = 10;

    void choose(int i) {
        setCurrentIndex(i);
        // An editable list's text may differ from its current item.
        if (isEditable()) setEditText(itemText(i));
        if (on_step) on_step();
    }

    void step_by(int step) {
        if (count() == 0) return;
        // A text that is no item steps to the first item.
        const int from = findText(currentText());
        const int to = from < 0 ? 0 : std::clamp(from + step, 0, count() - 1);
        if (to != from) choose(to);
    }

    // The item whose text starts with what was typed, the keys coming at most the keyboard's
    // input interval apart, is made current through `go`. A blank only continues a prefix,
    // as it also opens the list. True when the key was taken.
    bool type_ahead(const QKeyEvent* event, const std::function<void(int)>& go) {
        const QString text = event->text();
        const Qt::KeyboardModifiers mods =
            event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (text.isEmpty() || mods != Qt::NoModifier || !text.at(0).isPrint()) return false;
        const bool going_on =
            typed_.isValid() && typed_.elapsed() <= QApplication::keyboardInputInterval();
        if (text == QLatin1String(" ") && !going_on) return false;
        typed_.start();
        prefix_ = going_on ? prefix_ + text : text;
        for (int i = 0; i < count(); ++i) {
            if (itemText(i).startsWith(prefix_, Qt::CaseInsensitive)) {
                go(i);
                break;
            }
        }
        return true;
    }

    bool list_closed_ = false;
    bool popup_watched_ = false;
    QString prefix_;
    QElapsedTimer typed_;
};

} // namespace

GridItemDelegate::GridItemDelegate(GridView* view) : QStyledItemDelegate(view), view_(view) {}

QWidget* GridItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The cast gives null for an editor that is not a line edit, which is then left as it is.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(no_length_limit);
    return editor;
}

bool GridItemDelegate::eventFilter(QObject* object, QEvent* event) {
    // The order counts: the value is committed, the editor closed, and the move comes last, so it
    // starts from a grid that already holds the new text. With the option off, Enter falls through
    // to Qt's own handling.
    if (is_enter(event) && view_ && view_->enter_jump_enabled()) {
        auto* editor = qobject_cast<QWidget*>(object);
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        view_->enter_jump();
        // The key stops here; passed on, it would also reach the base filter, which has its own
        // handling of Enter.
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

ListDelegate::ListDelegate(GridView* view, bool editable, Picked picked)
    : GridItemDelegate(view), editable_(editable), picked_(std::move(picked)) {}

QWidget* ListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    auto* combo = new GridCombo(parent);
    combo->setEditable(editable_);
    combo->addItems(index.data(GridModel::ItemsRole).toStringList());
    combo->setMaxVisibleItems(17);
    if (editable_) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        // No completion: typing "$" must stay "$", not turn into the list's "$VALUE$".
        combo->setCompleter(nullptr);
        combo->lineEdit()->setMaxLength(no_length_limit);
    }
    const int grid_row = index.row() + 1;
    auto* self = const_cast<ListDelegate*>(this);
    combo->on_step = [self, combo, grid_row] {
        emit self->commitData(combo);
        if (self->picked_) self->picked_(grid_row, combo->currentText());
    };
    connect(combo, &QComboBox::activated, self, [self, combo, grid_row](int i) {
        // Enter on a typed text that names an item also activates it: that is no pick.
        if (!combo->take_list_choice()) return;
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        if (self->picked_) self->picked_(grid_row, combo->itemText(i));
    });
    return combo;
}

void ListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (editable_) {
        combo->setEditText(text);
        // Only while the editor is being made: a cell refreshed under an open editor keeps
        // what the installer is doing in it.
        if (!combo->isVisible()) combo->lineEdit()->selectAll();
    } else {
        combo->setCurrentIndex(combo->findText(text));
    }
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
        // A button released outside the cell's rectangle toggles nothing.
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
    // The result is the model's: false when it refuses the write.
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace corvane::ui
