#pragma once

#include "core/common/prompter.h"
#include "core/common/result.h"
#include "core/common/text_table.h"
#include "core/shell/project_template.h"
#include "ui/common/language_aware.h"

#include <QDialog>
#include <QScrollArea>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

// Asks for the name of a new configuration and has it created; a refused name is shown and the
// dialog stays open. "Based on" starts it from an existing project instead: a line per
// placeholder of that project takes its value.
class TFNew_Project : public QDialog, public LanguageAware {
public:
    // Creates the project of a name, and makes it the active one.
    using CreateProject = std::function<core::Result<>(const std::string& name)>;

    TFNew_Project(const core::TextTable& texts, core::Prompter& prompter, CreateProject create,
                  QWidget* parent);
    // Where the projects to start from come from, and how one is made from another.
    struct Templates {
        std::function<std::vector<std::string>()> projects;
        std::function<std::vector<std::string>(const std::string& based_on)> placeholders;
        // Fills in check with the placeholders a refusal is about.
        std::function<core::Result<>(const std::string& name, const std::string& based_on,
                                     const std::vector<std::pair<std::string, std::string>>&,
                                     core::TemplateCheck& check)>
            create_from;
    };
    void set_templates(Templates templates);

    void Set_Lang() override;
    void Btn_OKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The lines of the chosen project's placeholders, and the dialog's height around them.
    void show_placeholders();
    void place_buttons();
    // Puts the installer on the line of a placeholder, if the dialog shows one.
    void focus_value_line(const std::string& placeholder);

    const core::TextTable& texts_;
    core::Prompter& prompter_;
    CreateProject create_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* E_New_Proj = nullptr;
    Templates templates_;
    QLabel* L_Based_On = nullptr;
    QComboBox* CB_Based_On = nullptr;
    QLabel* L_Values = nullptr;
    // One line per placeholder: its name, and the field its value is typed into. The lines sit
    // in a box that scrolls once there are more than fit.
    struct ValueLine {
        std::string name;
        QLineEdit* edit = nullptr;
    };
    std::vector<ValueLine> value_lines_;
    QScrollArea* values_box_ = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
