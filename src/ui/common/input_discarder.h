#pragma once

#include <QObject>

namespace corvane::ui {

// Eats every keyboard, mouse, touch and pen event of the application for as long as it lives,
// except while suspended.
class InputDiscarder : public QObject {
public:
    InputDiscarder();
    ~InputDiscarder() override;
    InputDiscarder(const InputDiscarder&) = delete;
    InputDiscarder& operator=(const InputDiscarder&) = delete;

    // Lets input through meanwhile, for a message the user must answer.
    void suspend() { suspended_ = true; }
    void resume() { suspended_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool suspended_ = false;
};

// Takes in the input that has queued up so far, from the window system and posted, and drops
// it, so that nothing the user did before this moment is acted on after it.
void drop_queued_input();

} // namespace corvane::ui
