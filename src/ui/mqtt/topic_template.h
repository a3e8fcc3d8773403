#pragma once

#include "core/common/grid.h"
#include "core/common/prompter.h"
#include "core/common/text_table.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane::ui {

class GridModel;
class GridView;

// The editor of a topic's payload template: a multi-line text box over a legend of the
// keywords the converter fills in. It neither loads nor saves anything: the caller puts the
// template in and takes it back after OK.
class TFTopicTemplate : public QDialog {
public:
    TFTopicTemplate(const core::TextTable& texts, core::Prompter& prompter, QWidget* parent);

    // Its texts are taken once, at creation: a change of language does not reach this window
    // before the next start, except for the caption, the title and the legend, taken at each
    // showing.
    void Set_Lang();
    // Fills the legend with the keywords (the name keeps its old misspelling of "Load").
    void Laod_Keywords();

    // Replaces the text box's content with a template.
    void set_template(const std::string& text);
    // The text box's plain text, its lines joined by CR LF.
    std::string template_text() const;
    // Cancel, Escape and the close box: an edited template is thrown away only when the
    // installer agrees.
    void reject() override;

    const core::Grid& keywords() const { return keywords_; }
    // The payload with sample values, and the findings in words, as shown.
    QString preview_text() const;
    QString findings_text() const;
    // Spans of the text box marked as problems: start and length in characters.
    std::vector<std::pair<int, int>> marked_spans() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's panels from top to bottom, each made once by the constructor.
    QWidget* make_title();
    QWidget* make_preview();
    QWidget* make_legend();
    QWidget* make_buttons();
    void FormShow();
    // Renews the preview, the findings and the marks from the text box.
    void update_preview();

    const core::TextTable& texts_;
    core::Prompter& prompter_;
    // The template as this showing received it.
    std::string shown_template_;
    core::Grid keywords_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_Title = nullptr;
    QPlainTextEdit* RE_TopicTemplate = nullptr;
    QLabel* L_Preview = nullptr;
    QPlainTextEdit* RE_Preview = nullptr;
    QLabel* L_Findings = nullptr;
    QLabel* L_List_Keywords = nullptr;
    GridModel* keywords_model_ = nullptr;
    GridView* ASG_Keywords = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
