#include "ui/shell/new_project.h"

#include "core/common/product.h"
#include "ui/common/elide.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace corvane::ui {

TFNew_Project::TFNew_Project(const core::TextTable& texts, core::Prompter& prompter,
                             CreateProject create, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), texts_(texts),
      prompter_(prompter), create_(std::move(create)) {
    setObjectName("FNew_Project");
    apply_window_style(this);
    L_SW_Code = make_label(this, "L_SW_Code", 16, 8, header_grey, 24);
    L_SW_Desc = make_label(this, "L_SW_Desc", 16, 42, header_grey, 0, true);
    Label1 = make_label(this, "Label1", 16, 72, body_text);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName("E_New_Proj");
    E_New_Proj->setGeometry(16, 90, 299, 22);
    L_Based_On = make_label(this, "L_Based_On", 16, 120, body_text);
    CB_Based_On = new QComboBox(this);
    CB_Based_On->setObjectName("CB_Based_On");
    CB_Based_On->setGeometry(16, 138, 299, 22);
    L_Values = make_label(this, "L_Values", 16, 170, body_text);
    L_Values->hide();
    connect(CB_Based_On, &QComboBox::currentIndexChanged, this, [this] { show_placeholders(); });
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setIcon(deferred_icon(QStyle::SP_DialogOkButton));

    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setIcon(deferred_icon(QStyle::SP_DialogCancelButton));

    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the name field confirms, as the OK button does.
    connect(E_New_Proj, &QLineEdit::returnPressed, this, [this] { Btn_OKClick(); });

    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    place_buttons();
    Set_Lang();
}

void TFNew_Project::set_templates(Templates templates) {
    templates_ = std::move(templates);
}

void TFNew_Project::show_placeholders() {
    delete values_box_;
    values_box_ = nullptr;
    value_lines_.clear();
    const int chosen = CB_Based_On->currentIndex();
    std::vector<std::string> names;
    if (chosen > 0 && templates_.placeholders)
        names = templates_.placeholders(utf8(CB_Based_On->itemText(chosen)));
    if (!names.empty()) {
        values_box_ = new QScrollArea(this);
        values_box_->setObjectName("SB_Values");
        values_box_->setFrameShape(QFrame::NoFrame);
        values_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* lines = new QWidget;
        // Eight lines show at once; more scroll, and the fields then leave room for the bar.
        constexpr int shown_lines = 8;
        const bool scrolls = names.size() > shown_lines;
        const int edit_width = scrolls ? 155 : 175;
        int y = 0;
        for (const std::string& name : names) {
            auto* label = make_label(lines, ("L_Value_" + name).c_str(), 0, y + 3, body_text);
            // A name may be 64 characters long: cut before the field, whole in the tooltip.
            set_elided_text(label, qs(name), 118);
            label->adjustSize();
            auto* edit = new QLineEdit(lines);
            edit->setObjectName(qs("E_Value_" + name));
            edit->setGeometry(124, y, edit_width, 22);
            // Enter in a value confirms, as it does in the name.
            connect(edit, &QLineEdit::returnPressed, this, [this] { Btn_OKClick(); });
            value_lines_.push_back({name, edit});
            y += 28;
        }
        lines->setFixedSize(124 + edit_width, y);
        values_box_->setWidget(lines);
        values_box_->setGeometry(16, 190, 299, std::min(y, shown_lines * 28));
        values_box_->show();
    }
    L_Values->setVisible(!value_lines_.empty());
    // The value fields come after the template's choice and before OK when tabbing.
    QWidget* previous = CB_Based_On;
    for (const ValueLine& line : value_lines_) {
        setTabOrder(previous, line.edit);
        previous = line.edit;
    }
    setTabOrder(previous, Btn_OK);
    place_buttons();
}

void TFNew_Project::place_buttons() {
    const int top = values_box_ ? values_box_->geometry().bottom() + 7 : 172;
    Btn_OK->setGeometry(115, top, dialog_button_width, 28);
    Btn_Cancel->setGeometry(220, top, dialog_button_width, 28);
    setFixedSize(331, top + 38);
}

void TFNew_Project::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[100]));
    L_SW_Desc->setText(qs(t[101]));
    L_SW_Desc->adjustSize();
    Label1->setText(qs(t[102]));
    Label1->adjustSize();
    E_New_Proj->setToolTip(qs(t[108]));
    L_Based_On->setText(qs(t[980]));
    L_Based_On->adjustSize();
    CB_Based_On->setToolTip(qs(t[989]));
    if (CB_Based_On->count() > 0) CB_Based_On->setItemText(0, qs(t[981]));
    L_Values->setText(qs(t[982]));
    L_Values->adjustSize();
    set_caption(Btn_OK, qs(t[103]), qs(t[109]));
    set_caption(Btn_Cancel, qs(t[104]), qs(t[110]));
}

void TFNew_Project::showEvent(QShowEvent* event) {
    E_New_Proj->clear();
    E_New_Proj->setFocus();
    // The projects as they are now: one may have been made since the last opening.
    CB_Based_On->blockSignals(true);
    CB_Based_On->clear();
    CB_Based_On->addItem(qs(texts_[981]));
    if (templates_.projects) {
        for (const std::string& name : templates_.projects())
            CB_Based_On->addItem(qs(name));
    }
    CB_Based_On->setCurrentIndex(0);
    CB_Based_On->blockSignals(false);
    show_placeholders();
    QDialog::showEvent(event);
}

void TFNew_Project::Btn_OKClick() {
    const int chosen = CB_Based_On->currentIndex();
    core::Result<> created;
    core::TemplateCheck check;
    if (chosen > 0 && templates_.create_from) {
        std::vector<std::pair<std::string, std::string>> values;
        // A line left blank gives no value, which the core refuses by the placeholder's name.
        for (const ValueLine& line : value_lines_) {
            if (!line.edit->text().isEmpty())
                values.emplace_back(line.name, utf8(line.edit->text()));
        }
        created = templates_.create_from(utf8(E_New_Proj->text()),
                                         utf8(CB_Based_On->itemText(chosen)), values, check);
    } else {
        if (!create_) return;
        created = create_(utf8(E_New_Proj->text()));
    }
    if (!created) {
        core::show_error(prompter_, texts_, created.failure());
        if (!check.blamed.empty()) focus_value_line(check.blamed.front());
        return;
    }
    accept();
}

void TFNew_Project::focus_value_line(const std::string& placeholder) {
    for (const ValueLine& line : value_lines_) {
        if (line.name != placeholder) continue;
        values_box_->ensureWidgetVisible(line.edit);
        line.edit->setFocus();
        line.edit->selectAll();
        return;
    }
}

} // namespace corvane::ui
