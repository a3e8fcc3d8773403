/*
 * Stacks the outcome of an update in a panel: a coloured result, a history and, if there is any,
 * the output with its caption. Each call of show_outcome measures the texts again with fill and
 * returns the total height, which the caller needs to place what stands below.
 */
#include "ui/update/update_outcome_panel.h"

#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QFontDatabase>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace corvane::ui {

namespace {

constexpr int margin = 16;
constexpr int gap = 4;

const QColor done_green(0, 110, 0);
const QColor failed_red(170, 0, 0);
const QColor pending_brown(150, 85, 0);

// A read-only text without frame or background that reads like a label but wraps anywhere and
// can be selected and copied.
QTextEdit* make_text(QWidget* parent, const char* name) {
    auto* text = new QTextEdit(parent);
    text->setObjectName(name);
    text->setReadOnly(true);
    text->setAcceptRichText(false);
    text->setFrameShape(QFrame::NoFrame);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars are needed because fill makes the box as high as its text.
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::ClickFocus);
    text->viewport()->setAutoFillBackground(false);
    text->document()->setDocumentMargin(0);
    return text;
}

// Puts the text in and makes the box as high as its lines; returns the height. The lines are
// counted on a document of their own: the box's own follows its width only once it is shown.
int fill(QTextEdit* box, const QString& text, int top, int width) {
    box->setPlainText(text);
    QTextDocument measure;
    // Font, margin and wrapping are taken from the box; a difference in any of them could break
    // the lines elsewhere and give a wrong height.
    measure.setDefaultFont(box->font());
    measure.setDocumentMargin(box->document()->documentMargin());
    measure.setDefaultTextOption(box->document()->defaultTextOption());
    measure.setPlainText(text);
    measure.setTextWidth(width);
    // Rounded up so the last line is not clipped: 33.2 becomes 34.
    const int height = static_cast<int>(std::ceil(measure.size().height()));
    box->setGeometry(margin, top, width, height);
    return height;
}

QColor verdict_colour(core::UpdateVerdict verdict) {
    switch (verdict) {
    case core::UpdateVerdict::done:
        return done_green;
    case core::UpdateVerdict::still_running:
        return pending_brown;
    // Every verdict other than done and still_running is shown as a failure.
    default:
        return failed_red;
    }
}

} // namespace

UpdateOutcomePanel::UpdateOutcomePanel(QWidget* parent, int width) : QFrame(parent) {
    setObjectName("P_Result");
    resize(width, 0);
    L_Result = make_text(this, "L_Result");
    QFont bold = font();
    bold.setBold(true);
    // Set before any text arrives, since fill measures with the font of the box.
    L_Result->setFont(bold);
    L_History = make_text(this, "L_History");
    L_Output_Caption = make_label(this, "L_Output_Caption", margin, 0, body_text);
    L_Output = make_text(this, "L_Output");
    L_Output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

int UpdateOutcomePanel::show_outcome(const core::UpdateOutcomeText& text) {
    const int inner = width() - 2 * margin;
    QPalette palette = L_Result->palette();
    palette.setColor(QPalette::Text, verdict_colour(text.verdict));
    L_Result->setPalette(palette);

    // top is the running position. With a result 20 high, a history 30 high and no output, the
    // history starts at 8 + 20 + 4 = 32 and the panel ends at 32 + 30 + 8 = 70.
    int top = 8;
    top += fill(L_Result, qs(text.result), top, inner) + gap;
    top += fill(L_History, qs(text.history), top, inner);
    const bool output = !text.output_lines.empty();
    // Hides caption and output together when there are no lines, so those of an earlier run do not
    // stay visible.
    L_Output_Caption->setVisible(output);
    L_Output->setVisible(output);
    if (output) {
        L_Output_Caption->setText(qs(text.output_caption));
        L_Output_Caption->adjustSize();
        L_Output_Caption->move(margin, top + gap * 2);
        // A caption 16 high moves the output to 8 + 16 + 4 = 28 below the history.
        top += gap * 2 + L_Output_Caption->height() + gap;
        QStringList lines;
        for (const std::string& line : text.output_lines)
            lines << qs(line);
        top += fill(L_Output, lines.join('\n'), top, inner);
    }
    top += 8;
    resize(width(), top);
    return top;
}

} // namespace corvane::ui
