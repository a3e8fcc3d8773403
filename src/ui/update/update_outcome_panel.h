#pragma once

#include "core/update/update_outcome.h"

#include <QFrame>

class QLabel;
class QTextEdit;

namespace corvane::ui {

// The part of the update dialog that tells how the updater's run ended: the result, where the
// flash history copy is, and the last lines of the updater's output. Every text is shown as
// plain text, wrapped wherever needed, so a long path or a line of output full of markup shows
// exactly as it is.
class UpdateOutcomePanel : public QFrame {
public:
    UpdateOutcomePanel(QWidget* parent, int width);

    // Fills the panel and sizes it to its texts; returns its height.
    int show_outcome(const core::UpdateOutcomeText& text);

private:
    QTextEdit* L_Result = nullptr;
    QTextEdit* L_History = nullptr;
    QLabel* L_Output_Caption = nullptr;
    QTextEdit* L_Output = nullptr;
};

} // namespace corvane::ui
