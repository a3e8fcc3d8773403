#pragma once

#include <QLabel>
#include <QString>

namespace corvane::ui {

// Shows text in the label cut to width with "…" where it does not fit; the whole text is then
// the label's tooltip.
inline void set_elided_text(QLabel* label, const QString& text, int width,
                            Qt::TextElideMode mode = Qt::ElideRight) {
    const QString shown = label->fontMetrics().elidedText(text, mode, width);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

} // namespace corvane::ui
