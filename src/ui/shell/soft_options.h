#pragma once

#include "core/common/text_table.h"
#include "core/shell/options.h"
#include "ui/common/language_aware.h"
#include "ui/shell/main_window.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace corvane::ui {

class ClickLabel;

// The options: the configurator's language, chosen from the language files present, the
// internet connection and the version check, and two table options. The caller gives the
// choices in before showing it and, on OK, takes them out.
class TFSoftOptions : public QDialog, public LanguageAware {
public:
    // try_language loads a chosen language and renews the texts of every window at once; false
    // when the language could not be loaded (it has said why), so the choice stays as it was.
    TFSoftOptions(const core::TextTable& texts, std::vector<std::filesystem::path> language_folders,
                  const ShellServices& services,
                  std::function<bool(const std::string&)> try_language, QWidget* parent);

    void set_choices(const core::OptionChoices& choices) { choices_ = choices; }
    const core::OptionChoices& choices() const { return choices_; }

    void Set_Lang() override;
    // Shows the page on display: its slots, pictures and page buttons.
    void Update_Lang_Page();
    void Btn_NextClick(QPushButton* button);
    // A click on the picture or the name of slot k (1 to 6).
    void LangClick(int k);
    void Update_CheckBox();
    void Btn_Check_UpdateClick();
    void Btn_OKClick();

    const std::string& Language_In_Use() const { return choices_.Language_Name; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class CheckShown { nothing, running, newer, none };

    void FormShow();
    void build_language_page();
    void build_connection_page();
    void build_settings_page();
    void show_page_texts();
    void show_check_result();

    const core::TextTable& texts_;
    std::vector<std::filesystem::path> language_folders_;
    ShellServices services_;
    std::function<bool(const std::string&)> try_language_;

    core::OptionChoices choices_;
    core::LanguagePager pager_;
    CheckShown check_shown_ = CheckShown::nothing;
    int check_serial_ = 0; // answers of an earlier check or showing are dropped

    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QTabWidget* PC_Options = nullptr;
    QWidget* TS_Language = nullptr;
    QWidget* TS_Con_Options = nullptr;
    QWidget* TS_Soft_Settings = nullptr;
    QLabel* L_Sel_Lang = nullptr;
    ClickLabel* I_L[6] = {};
    ClickLabel* L_L[6] = {};
    QLabel* L_Page_Lang = nullptr;
    QPushButton* Btn_Prev = nullptr;
    QPushButton* Btn_Next = nullptr;
    QCheckBox* CB_En_Con = nullptr;
    QCheckBox* CB_Update = nullptr;
    QPushButton* Btn_Check_Update = nullptr;
    QLabel* LL_Check_Update = nullptr;
    QCheckBox* CB_Soft_Set_Jump_Table = nullptr;
    QCheckBox* CB_DoubleClick_Auto_Size = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
