#include "ui/mqtt/topic_template.h"

#include "core/mqtt/topic_keywords.h"
#include "core/shell/product.h"
#include "ui/common/grid_model.h"
#include "ui/common/grid_view.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr int keyword_col = 1;
constexpr int description_col = 2;

} // namespace

TFTopicTemplate::TFTopicTemplate(const core::AppState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state), keywords_(static_cast<int>(core::topic_keywords.size()) + 1, 3) {
    setObjectName("FTopicTemplate");
    apply_window_style(this);

    auto* title = new QWidget(this);
    title->setFixedHeight(69);
    L_SW_Code = make_label(title, "L_SW_Code", 16, 8, header_grey, 24);
    L_Title = make_label(title, "L_Title", 16, 42, header_grey, 0, true);

    RE_TopicTemplate = new QPlainTextEdit(this);
    RE_TopicTemplate->setObjectName("RE_TopicTemplate");
    RE_TopicTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* legend = new QWidget(this);
    auto* legend_layout = new QVBoxLayout(legend);
    legend_layout->setContentsMargins(8, 4, 8, 0);
    legend_layout->setSpacing(2);
    L_List_Keywords = make_label(legend, "L_List_Keywords", 0, 0, body_text, 0, true);
    legend_layout->addWidget(L_List_Keywords);
    ASG_Keywords = new GridView(legend);
    ASG_Keywords->setObjectName("ASG_Keywords");
    keywords_model_ = new GridModel(keywords_, ASG_Keywords);
    ASG_Keywords->set_grid_model(keywords_model_);
    ASG_Keywords->verticalHeader()->hide();
    ASG_Keywords->set_column_width(keyword_col, 200);
    ASG_Keywords->set_column_width(description_col, 380);
    legend_layout->addWidget(ASG_Keywords);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter1");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(RE_TopicTemplate);
    splitter->addWidget(legend);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);

    auto* buttons = new QWidget(this);
    buttons->setFixedHeight(40);
    auto* buttons_layout = new QHBoxLayout(buttons);
    buttons_layout->setContentsMargins(8, 4, 8, 6);
    buttons_layout->addStretch();
    Btn_OK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QString(), buttons);
    Btn_OK->setObjectName("Btn_OK");
    Btn_Cancel =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QString(), buttons);
    Btn_Cancel->setObjectName("Btn_Cancel");
    for (QPushButton* b : {Btn_OK, Btn_Cancel}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(85);
        buttons_layout->addWidget(b);
    }
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    resize(635, 396);
    splitter->setSizes({396 - 69 - 40 - 108, 108});

    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    Set_Lang();
}

void TFTopicTemplate::Set_Lang() {
    const core::TextTable& t = state_.Text_Table;
    L_List_Keywords->setText(qs(t[1704]));
    keywords_.set_text(0, keyword_col, t[1705]);
    keywords_.set_text(0, description_col, t[1706]);
    keywords_model_->headers_changed();
    set_caption(Btn_OK, qs(t[1707]), {});
    set_caption(Btn_Cancel, qs(t[1708]), {});
}

void TFTopicTemplate::Laod_Keywords() {
    for (std::size_t i = 0; i < core::topic_keywords.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        keywords_.set_text(row, keyword_col, std::string(core::topic_keywords[i].keyword));
        keywords_.set_text(row, description_col, state_.text(core::topic_keywords[i].description));
        keywords_.cell(row, description_col).read_only = true;
    }
    keywords_model_->grid_changed();
}

void TFTopicTemplate::set_template(const std::string& text) {
    QString plain = qs(text);
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    RE_TopicTemplate->clear();
    RE_TopicTemplate->setPlainText(plain);
}

std::string TFTopicTemplate::template_text() const {
    // The raw text keeps every character as typed (toPlainText would turn non-breaking spaces
    // into blanks); its paragraph and line separators become CR LF.
    QString text = RE_TopicTemplate->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return utf8(text);
}

void TFTopicTemplate::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFTopicTemplate::FormShow() {
    setWindowTitle(qs(state_.text(1701)));
    L_Title->setText(qs(state_.text(1703)));
    L_Title->adjustSize();
    Laod_Keywords();
    RE_TopicTemplate->setFocus();
}

} // namespace corvane::ui
