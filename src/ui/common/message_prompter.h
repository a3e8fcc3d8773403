#pragma once

#include "core/common/prompter.h"

class QWidget;

namespace corvane::ui {

// Shows messages as modal message boxes over the active window.
class MessageBoxPrompter : public core::Prompter {
public:
    void error(std::string_view text) override;
    void warning(std::string_view text) override;
    void info(std::string_view text) override;
    bool ask(std::string_view text) override;
    bool ask_default_no(std::string_view text) override;
};

} // namespace corvane::ui
