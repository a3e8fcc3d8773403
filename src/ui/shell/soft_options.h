#pragma once

#include "core/shell/app_state.h"
#include "ui/common/language_aware.h"
#include "ui/shell/main_window.h"

#include <QDialog>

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
// internet connection and the version check, and two table options. Only OK keeps the choices.
class TFSoftOptions : public QDialog, public LanguageAware {
public:
    // change_language renews the texts of every window after a language is chosen.
    TFSoftOptions(core::AppState& state, const ShellServices& services,
                  std::function<void()> change_language, QWidget* parent);

    void Set_Lang() override;
    void Update_Lang_Page(int Num_Page);
    void Btn_NextClick(QPushButton* button);
    // A click on the picture or the name of slot k (1 to 6).
    void LangClick(int k);
    void Update_CheckBox();
    void Btn_Check_UpdateClick();
    void Btn_OKClick();

    const std::string& Language_In_Use() const { return Language_In_Use_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class CheckShown { nothing, running, newer, none };

    void FormShow();
    void Create_Lang_List();
    void show_page_texts();
    void show_check_result();

    core::AppState& state_;
    ShellServices services_;
    std::function<void()> change_language_;

    std::vector<std::string> SL_Languages;
    int Show_Page = 1;
    int pages_ = 1;
    bool listed_ = false; // the language folder has been read at least once
    std::string Language_In_Use_;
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
