#include "ui/shell/open_conf.h"

#include "core/common/product.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

namespace corvane::ui {

namespace {
constexpr int button_width = 85;
constexpr int margin = 16;
} // namespace

TFOpenConf::TFOpenConf(const core::TextTable& texts, ListProjects list_projects, QWidget* parent)
    : QDialog(parent), texts_(texts), list_projects_(std::move(list_projects)) {
    setObjectName("FOpenConf");
    apply_window_style(this);
    L_SW_Code = make_label(this, "L_SW_Code", margin, 8, header_grey, 24);
    L_SW_Desc = make_label(this, "L_SW_Desc", margin, 42, header_grey, 0, true);
    Label1 = make_label(this, "Label1", margin, 72, body_text);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setIcon(deferred_icon(QStyle::SP_DialogOkButton));
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setIcon(deferred_icon(QStyle::SP_DialogCancelButton));
    // Enter in the list opens the selected project.
    Btn_OK->setDefault(true);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < SL_.size())
            Name_Conf_ = SL_[static_cast<std::size_t>(row)];
    });
    // A double click opens the project at once, as installers expect from a list of files.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    resize(377, 351);
    setMinimumSize(260, 200);
    Set_Lang();
}

void TFOpenConf::Set_Lang() {
    const core::TextTable& t = texts_;
    setWindowTitle(qs(t[200]));
    L_SW_Desc->setText(qs(t[201]));
    L_SW_Desc->adjustSize();
    Label1->setText(qs(t[202]));
    Label1->adjustSize();
    ListBox1->setToolTip(qs(t[205]));
    set_caption(Btn_OK, qs(t[203]), qs(t[206]));
    set_caption(Btn_Cancel, qs(t[204]), qs(t[207]));
}

void TFOpenConf::resizeEvent(QResizeEvent* event) {
    // The list grows with the window; the buttons keep to the right edge.
    const int buttons_left = width() - margin - button_width;
    ListBox1->setGeometry(margin, 90, buttons_left - 2 * margin, height() - 90 - margin);
    Btn_OK->setGeometry(buttons_left, 90, button_width, 28);
    Btn_Cancel->setGeometry(buttons_left, 126, button_width, 28);
    QDialog::resizeEvent(event);
}

void TFOpenConf::showEvent(QShowEvent* event) {
    core::Shell::ProjectList list = list_projects_ ? list_projects_() : core::Shell::ProjectList{};
    SL_ = std::move(list.names);
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    for (const std::string& name : SL_)
        ListBox1->addItem(qs(name));
    const int found = list.selected;
    if (found >= 0 && static_cast<std::size_t>(found) < SL_.size()) {
        ListBox1->setCurrentRow(found);
        Name_Conf_ = SL_[static_cast<std::size_t>(found)];
    }
    QDialog::showEvent(event);
}

} // namespace corvane::ui
