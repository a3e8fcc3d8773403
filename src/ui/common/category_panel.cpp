/*
 * Stacks a header button and a content widget by hand, without a layout, and fixes the panel's
 * height to what is showing. The header's checked state is the one record of being expanded: a
 * click and set_expanded() both change it. Its toggled signal then swaps the arrow, shows or hides
 * the contents, resizes the panel and calls on_toggled last, so the owner sees the new height.
 */
#include "ui/common/category_panel.h"

#include <QToolButton>

namespace corvane::ui {

CategoryPanel::CategoryPanel(const QString& title, QWidget* parent) : QWidget(parent) {
    header_ = new QToolButton(this);
    header_->setObjectName("header");
    header_->setText(title);
    header_->setCheckable(true);
    header_->setChecked(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::DownArrow);
    header_->setAutoRaise(true);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    // A header reached by Tab shows it, as every other control does.
    header_->setFocusPolicy(Qt::StrongFocus);
    header_->setStyleSheet(
        "QToolButton { border: none; border-bottom: 1px solid silver; text-align: left; }"
        "QToolButton:focus { background: palette(highlight); color: palette(highlighted-text); }");
    content_ = new QWidget(this);
    content_->setObjectName("content");
    connect(header_, &QToolButton::toggled, this, [this](bool on) {
        header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        content_->setVisible(on);
        update_height();
        if (on_toggled) on_toggled();
    });
    update_height();
}

void CategoryPanel::set_content_height(int height) {
    content_height_ = height;
    update_height();
}

bool CategoryPanel::expanded() const {
    return header_->isChecked();
}

void CategoryPanel::set_expanded(bool expanded) {
    // Setting the state the panel already has emits no signal, so on_toggled is not called.
    header_->setChecked(expanded);
}

void CategoryPanel::resizeEvent(QResizeEvent* event) {
    place_children();
    QWidget::resizeEvent(event);
}

void CategoryPanel::place_children() {
    const int w = width() > 0 ? width() : 400;
    header_->setGeometry(0, 0, w, header_height);
    content_->setGeometry(0, header_height, w, content_height_);
}

void CategoryPanel::update_height() {
    place_children();
    // With contents 100 high the panel is 24 + 100 = 124 expanded and 24 collapsed.
    setFixedHeight(header_height + (expanded() ? content_height_ : 0));
}

} // namespace corvane::ui
