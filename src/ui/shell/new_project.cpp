#include "ui/shell/new_project.h"

#include "core/common/product.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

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
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setIcon(deferred_icon(QStyle::SP_DialogOkButton));
    Btn_OK->setGeometry(135, 124, 85, 28);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setIcon(deferred_icon(QStyle::SP_DialogCancelButton));
    Btn_Cancel->setGeometry(230, 124, 85, 28);
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the name field confirms, as the OK button does.
    connect(E_New_Proj, &QLineEdit::returnPressed, this, [this] { Btn_OKClick(); });

    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    setFixedSize(331, 162);
    Set_Lang();
}

void TFNew_Project::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[100]));
    L_SW_Desc->setText(qs(t[101]));
    L_SW_Desc->adjustSize();
    Label1->setText(qs(t[102]));
    Label1->adjustSize();
    E_New_Proj->setToolTip(qs(t[108]));
    set_caption(Btn_OK, qs(t[103]), qs(t[109]));
    set_caption(Btn_Cancel, qs(t[104]), qs(t[110]));
}

void TFNew_Project::showEvent(QShowEvent* event) {
    E_New_Proj->clear();
    E_New_Proj->setFocus();
    QDialog::showEvent(event);
}

void TFNew_Project::Btn_OKClick() {
    if (!create_) return;
    const core::Result<> created = create_(utf8(E_New_Proj->text()));
    if (!created) {
        core::show_error(prompter_, texts_, created.failure());
        return;
    }
    accept();
}

} // namespace corvane::ui
