#pragma once

#include "core/common/prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace corvane::test {

// A prompter for tests: records every message and answers questions from a script.
class ScriptedPrompter : public core::Prompter {
public:
    struct Shown {
        char kind; // 'E' error, 'W' warning, 'I' information, 'Q' question, 'q' question whose
                   // default is No
        std::string text;
        bool operator==(const Shown&) const = default;
    };

    std::vector<Shown> shown;
    std::deque<bool> answers; // answers to the next questions; none left answers No

    void error(std::string_view text) override { shown.push_back({'E', std::string(text)}); }
    void warning(std::string_view text) override { shown.push_back({'W', std::string(text)}); }
    void info(std::string_view text) override { shown.push_back({'I', std::string(text)}); }
    bool ask(std::string_view text) override { return answer('Q', text); }
    bool ask_default_no(std::string_view text) override { return answer('q', text); }

private:
    bool answer(char kind, std::string_view text) {
        shown.push_back({kind, std::string(text)});
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
};

} // namespace corvane::test
