#pragma once

namespace corvane::ui {

// A window that takes its texts from the text table and retakes them on a change of language.
class LanguageAware {
public:
    virtual ~LanguageAware() = default;
    virtual void Set_Lang() = 0;
};

} // namespace corvane::ui
