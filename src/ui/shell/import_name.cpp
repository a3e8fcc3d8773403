#include "ui/shell/import_name.h"

#include "core/common/product.h"
#include "core/common/text_table.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace corvane::ui {

TFImportName::TFImportName(const core::TextTable& texts, const std::string& proposed, TakeName take,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), take_(std::move(take)) {
    setObjectName("FImportName");
    apply_window_style(this);
    L_SW_Code = make_label(this, "L_SW_Code", 16, 8, header_grey, 24);
    L_SW_Desc = make_label(this, "L_SW_Desc", 16, 42, header_grey, 0, true);
    Label1 = make_label(this, "Label1", 16, 72, body_text);
    E_Name = new QLineEdit(this);
    E_Name->setObjectName("E_Name");
    E_Name->setGeometry(16, 90, 299, 22);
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
    // Enter in the name confirms, as in the new-project dialog.
    connect(E_Name, &QLineEdit::returnPressed, this, [this] { Btn_OKClick(); });
    setFixedSize(331, 162);

    setWindowTitle(qs(texts[965]));
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    L_SW_Desc->setText(qs(texts[965]));
    L_SW_Desc->adjustSize();
    Label1->setText(qs(texts[102]));
    Label1->adjustSize();
    E_Name->setToolTip(qs(texts[108]));
    set_caption(Btn_OK, qs(texts[103]), qs(texts[109]));
    set_caption(Btn_Cancel, qs(texts[104]), qs(texts[110]));
    // The proposal is selected, so that typing replaces it and the arrow keys edit it.
    E_Name->setText(qs(proposed));
    E_Name->selectAll();
    E_Name->setFocus();
}

std::string TFImportName::name() const {
    return utf8(E_Name->text());
}

void TFImportName::Btn_OKClick() {
    if (!take_ || take_(name())) accept();
}

} // namespace corvane::ui
