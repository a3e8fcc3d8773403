#include "ui/mqtt/topic_template.h"

#include "core/common/product.h"
#include "core/mqtt/template_preview.h"
#include "core/mqtt/topic_keywords.h"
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
#include <QTextBlock>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr int keyword_col = 1;
constexpr int description_col = 2;
constexpr int sample_col = 3;

// The window is wider and taller than the bare editor, to hold the preview and the samples.
constexpr int window_width = 800;
constexpr int window_height = 560;
// These two heights are only the starting sizes of the lower splitter panes; the user can drag
// them.
constexpr int legend_height = 108;
constexpr int preview_height = 110;

const QColor problem_red(192, 0, 0);
const QColor problem_back(255, 225, 225);
const QColor valid_green(0, 110, 0);

// Texts of the preview, in the template editor's block.
enum : int {
    t_preview = 1709,
    t_preview_hint = 1710,
    t_sample = 1711,
    t_valid_json = 1712,
    t_json_error = 1713,
    t_column = 1714,
    t_odd = 1715,
    t_stray = 1716,
    t_unknown = 1717,
    t_at_line = 1718,
};

constexpr int t_discard_changes = 5065;

} // namespace

TFTopicTemplate::TFTopicTemplate(const core::TextTable& texts, core::Prompter& prompter,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      texts_(texts), prompter_(prompter),
      keywords_(static_cast<int>(core::topic_keywords.size()) + 1, 4) {
    setObjectName("FTopicTemplate");
    apply_window_style(this);

    // Made in the order they are shown, which is also the order Tab follows.
    QWidget* title = make_title();
    RE_TopicTemplate = new QPlainTextEdit(this);
    RE_TopicTemplate->setObjectName("RE_TopicTemplate");
    RE_TopicTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(RE_TopicTemplate, &QPlainTextEdit::textChanged, this, [this] { update_preview(); });

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("Splitter1");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(RE_TopicTemplate);
    splitter->addWidget(make_preview());
    splitter->addWidget(make_legend());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(splitter, 1);
    layout->addWidget(make_buttons());

    resize(window_width, window_height);
    splitter->setSizes({window_height - 69 - 40 - legend_height - preview_height - 2 * 6,
                        preview_height, legend_height});

    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    Set_Lang();
}

QWidget* TFTopicTemplate::make_title() {
    auto* title = new QWidget(this);
    title->setFixedHeight(69);
    L_SW_Code = make_label(title, "L_SW_Code", 16, 8, header_grey, 24);
    L_Title = make_label(title, "L_Title", 16, 42, header_grey, 0, true);
    return title;
}

// The preview: the payload with sample values, then what is wrong with the template.
QWidget* TFTopicTemplate::make_preview() {
    auto* preview = new QWidget(this);
    preview->setObjectName("P_Preview");
    auto* preview_layout = new QVBoxLayout(preview);
    preview_layout->setContentsMargins(8, 4, 8, 2);
    preview_layout->setSpacing(2);
    L_Preview = make_label(preview, "L_Preview", 0, 0, body_text, 0, true);
    preview_layout->addWidget(L_Preview);
    RE_Preview = new QPlainTextEdit(preview);
    RE_Preview->setObjectName("RE_Preview");
    RE_Preview->setReadOnly(true);
    RE_Preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    RE_Preview->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = RE_Preview->palette();
    pal.setColor(QPalette::Base, window_background.lighter(102));
    RE_Preview->setPalette(pal);
    preview_layout->addWidget(RE_Preview, 1);
    L_Findings = new QLabel(preview);
    L_Findings->setObjectName("L_Findings");
    L_Findings->setWordWrap(true);
    L_Findings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview_layout->addWidget(L_Findings);
    return preview;
}

// The legend: the keywords the converter fills in, with their meaning and a sample value.
QWidget* TFTopicTemplate::make_legend() {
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
    ASG_Keywords->set_column_width(sample_col, 160);
    legend_layout->addWidget(ASG_Keywords);
    return legend;
}

QWidget* TFTopicTemplate::make_buttons() {
    auto* buttons = new QWidget(this);
    buttons->setFixedHeight(40);
    auto* buttons_layout = new QHBoxLayout(buttons);
    buttons_layout->setContentsMargins(8, 4, 8, 6);
    buttons_layout->addStretch();
    Btn_OK = new QPushButton(deferred_icon(QStyle::SP_DialogOkButton), QString(), buttons);
    Btn_OK->setObjectName("Btn_OK");
    Btn_Cancel = new QPushButton(deferred_icon(QStyle::SP_DialogCancelButton), QString(), buttons);
    Btn_Cancel->setObjectName("Btn_Cancel");
    for (QPushButton* b : {Btn_OK, Btn_Cancel}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(85);
        buttons_layout->addWidget(b);
    }
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

void TFTopicTemplate::Set_Lang() {
    const core::TextTable& t = texts_;
    L_List_Keywords->setText(qs(t[1704]));
    keywords_.set_text(0, keyword_col, t[1705]);
    keywords_.set_text(0, description_col, t[1706]);
    keywords_.set_text(0, sample_col, t[t_sample]);
    L_Preview->setText(qs(t[t_preview]));
    L_Preview->setToolTip(qs(t[t_preview_hint]));
    RE_Preview->setToolTip(qs(t[t_preview_hint]));
    // The header texts were written straight into row 0 of keywords_, so the model has to be told
    // before the view can show them.
    keywords_model_->headers_changed();
    set_caption(Btn_OK, qs(t[1707]), {});
    set_caption(Btn_Cancel, qs(t[1708]), {});
}

// Keyword i goes into row i + 1, below the header. FormShow calls this at every showing, so the
// descriptions follow the text table as it stands then.
void TFTopicTemplate::Laod_Keywords() {
    for (std::size_t i = 0; i < core::topic_keywords.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        keywords_.set_text(row, keyword_col, std::string(core::topic_keywords[i].keyword));
        keywords_.set_text(row, description_col, texts_[core::topic_keywords[i].description]);
        keywords_.cell(row, description_col).read_only = true;
        keywords_.set_text(row, sample_col, std::string(core::topic_keywords[i].sample));
        keywords_.cell(row, sample_col).read_only = true;
    }
    keywords_model_->grid_changed();
}

// The stored text is split by core::template_lines and joined again with LF for the text box. The
// changes fire textChanged, so the preview is already renewed before the dialog is shown.
// setPlainText also resets the undo history, so Undo cannot bring back the template edited before.
void TFTopicTemplate::set_template(const std::string& text) {
    QStringList lines;
    for (const std::string& line : core::template_lines(text))
        lines << qs(line);
    const QString plain = lines.join(QLatin1Char('\n'));
    RE_TopicTemplate->clear();
    RE_TopicTemplate->setPlainText(plain);
}

std::string TFTopicTemplate::template_text() const {
    // The raw text keeps every character as typed (toPlainText would turn non-breaking spaces
    // into blanks); its paragraph and line separators end the lines.
    QString text = RE_TopicTemplate->document()->toRawText();
    // Shift+Enter puts a line separator inside a paragraph. Turning it into a paragraph separator
    // lets the single split below end lines at both.
    text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    std::vector<std::string> lines;
    // split keeps empty parts, so blank lines survive, and an empty text box still gives one empty
    // line.
    for (const QString& line : text.split(QChar::ParagraphSeparator))
        lines.push_back(utf8(line));
    return core::stored_template(lines);
}

void TFTopicTemplate::showEvent(QShowEvent* event) {
    // Restoring a minimised window must not run FormShow again: shown_template_ would take over
    // the edited text, and reject would then close without asking.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFTopicTemplate::FormShow() {
    setWindowTitle(qs(texts_[1701]));
    L_Title->setText(qs(texts_[1703]));
    L_Title->adjustSize();
    Laod_Keywords();
    // set_template normally renewed the preview already, but its messages come from texts_, which
    // may have changed since then.
    update_preview();
    RE_TopicTemplate->setFocus();
    // The copy is read back from the text box rather than kept from set_template. Both sides of
    // the comparison in reject have then gone through the same conversion, and a template with
    // different line breaks does not count as edited.
    shown_template_ = template_text();
}

// The texts are compared, not the fact of an edit, so typing something and removing it again
// closes without a question.
void TFTopicTemplate::reject() {
    if (template_text() != shown_template_ && !prompter_.ask_default_no(texts_[t_discard_changes]))
        return;
    QDialog::reject();
}

void TFTopicTemplate::update_preview() {
    // The text box's own text, line breaks as LF, so byte offsets map onto its characters.
    const QString text = RE_TopicTemplate->toPlainText();
    const std::string bytes = utf8(text);
    const core::TemplatePreview p = core::preview_template(bytes);
    RE_Preview->setPlainText(qs(p.payload));

    const core::TextTable& t = texts_;
    const auto where = [&](const core::TemplateFinding& f) {
        return std::to_string(f.line) + t[t_column] + std::to_string(f.column);
    };
    QStringList lines;
    QList<QTextEdit::ExtraSelection> marks;
    // The findings count UTF-8 bytes while cursor positions count UTF-16 units, so the bytes
    // before the offset are decoded and measured. In "é$" the dollar sign is at byte 2 but at
    // position 1.
    const auto character = [&](std::size_t byte_offset) {
        return static_cast<int>(
            QString::fromUtf8(bytes.data(), static_cast<int>(byte_offset)).size());
    };
    bool problems = false;
    for (const core::TemplateFinding& f : p.findings) {
        switch (f.problem) {
        case core::TemplateProblem::odd_dollar:
            // This message names no position; the mark set below is what shows the place.
            lines << qs(t[t_odd]);
            break;
        case core::TemplateProblem::stray_dollar:
            lines << qs(t[t_stray] + where(f));
            break;
        case core::TemplateProblem::unknown_keyword:
            lines << qs(t[t_unknown] + f.text + t[t_at_line] + where(f));
            break;
        case core::TemplateProblem::json_invalid:
            lines << qs(t[t_json_error] + where(f) + ": " + f.text);
            break;
        }
        problems = true;
        QTextEdit::ExtraSelection mark;
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(problem_red);
        mark.format.setBackground(problem_back);
        mark.cursor = QTextCursor(RE_TopicTemplate->document());
        // A JSON error at the very end marks the last character.
        const int size = static_cast<int>(text.size());
        // With 10 characters and an offset of 10, start becomes min(10, 9) = 9. In an empty text
        // size - 1 is -1, and max lifts it to 0.
        const int start = std::max(0, std::min(character(f.offset), size - 1));
        // A finding without a length marks one character.
        const int end = f.length > 0 ? character(f.offset + f.length) : start + 1;
        mark.cursor.setPosition(start);
        // The end is held to the text size, because a cursor position beyond the document is out
        // of range.
        mark.cursor.setPosition(std::min(end, size), QTextCursor::KeepAnchor);
        // In an empty text start and end are both 0, so nothing is selected and the finding
        // appears only as a message.
        if (mark.cursor.hasSelection()) marks << mark;
    }
    if (p.json == core::TemplateJson::valid) lines << qs(t[t_valid_json]);
    // This replaces the previous marks as a whole. Extra selections do not alter the document, so
    // textChanged is not fired and this method does not call itself.
    RE_TopicTemplate->setExtraSelections(marks);
    L_Findings->setText(lines.join(QLatin1Char('\n')));
    QPalette pal = L_Findings->palette();
    // The label has one colour for all its lines: if the valid-JSON line appears beside any
    // finding, it is red too.
    pal.setColor(QPalette::WindowText, problems ? problem_red : valid_green);
    L_Findings->setPalette(pal);
    // With nothing to say the label is hidden, and the layout gives its space to the preview.
    L_Findings->setVisible(!lines.isEmpty());
}

QString TFTopicTemplate::preview_text() const {
    return RE_Preview->toPlainText();
}

QString TFTopicTemplate::findings_text() const {
    return L_Findings->text();
}

// Each mark is read back from the text box as start and length: a selection from 4 to 9 gives (4,
// 5). Positions count from the start of the document, not of the line.
std::vector<std::pair<int, int>> TFTopicTemplate::marked_spans() const {
    std::vector<std::pair<int, int>> spans;
    for (const QTextEdit::ExtraSelection& s : RE_TopicTemplate->extraSelections())
        spans.emplace_back(s.cursor.selectionStart(),
                           s.cursor.selectionEnd() - s.cursor.selectionStart());
    return spans;
}

} // namespace corvane::ui
