#pragma once

#include <string_view>

namespace corvane::core {

// Shows the program's messages. The windows show them as message boxes; tests answer from a
// script. The text is final: taken from the text table, with any value appended.
class Prompter {
public:
    virtual ~Prompter() = default;
    // An error, with an OK button.
    virtual void error(std::string_view text) = 0;
    // A warning, with an OK button.
    virtual void warning(std::string_view text) = 0;
    // What an operation the installer started has done, with an OK button.
    virtual void info(std::string_view text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool ask(std::string_view text) = 0;
    // A question whose safe answer is No ("go back"): No is the default button, so Enter or
    // Escape never throws away the installer's work. True for Yes.
    virtual bool ask_default_no(std::string_view text) = 0;
};

class TextTable;
struct Failure;

// The one way a failure reaches the installer: its message, in the words of the text table, in
// an error box (or a warning box, for a failure that does not stop the work).
void show_error(Prompter& prompter, const TextTable& texts, const Failure& failure);
void show_warning(Prompter& prompter, const TextTable& texts, const Failure& failure);

} // namespace corvane::core
