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
        char kind; // 'E' error, 'W' warning, 'Q' question
        std::string text;
        bool operator==(const Shown&) const = default;
    };

    std::vector<Shown> shown;
    std::deque<bool> answers; // answers to the next questions; none left answers No

    void error(std::string_view text) override { shown.push_back({'E', std::string(text)}); }
    void warning(std::string_view text) override { shown.push_back({'W', std::string(text)}); }
    bool ask(std::string_view text) override {
        shown.push_back({'Q', std::string(text)});
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace corvane::test
