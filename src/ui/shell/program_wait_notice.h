#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;

namespace corvane::ui {

// A small modal notice shown while the configurator waits for an external program, so the
// installer sees that it is waiting rather than frozen. It cannot be closed by the user.
class ProgramWaitNotice : public QDialog {
public:
    // text holds "%d" where the seconds waited go.
    ProgramWaitNotice(QWidget* parent, std::string text);
    void show_waited(std::int64_t waited_ms);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string text_;
    QLabel* label_ = nullptr;
    std::int64_t shown_seconds_ = -1;
};

} // namespace corvane::ui
