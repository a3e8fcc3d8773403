#pragma once

#include "core/common/prompter.h"
#include "core/dali/dali_access.h"
#include "core/shell/app_state.h"
#include "ui/common/language_aware.h"

#include <QDialog>

#include <functional>

#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace corvane::ui {

class GridModel;
class GridView;

// The "DALI Access" dialog: which of the 64 DALI devices the converter serves (tab "Select
// Device"), and the DALI-2 input rules and functions (tabs "Set Access" and "Functions"). Both
// project files are read at every showing and written together at OK.
class TFDALI_Access : public QDialog, public LanguageAware {
public:
    // The tabs, in their order.
    enum Page { TS_Device, TS_SetAccess, TS_Functions };

    TFDALI_Access(const core::TextTable& texts, const core::ProjectPaths& files,
                  core::RowClipboard& clipboard, std::function<core::TableOptions()> table_options,
                  core::Prompter& prompter, QWidget* parent);

    void Set_Lang() override;
    // Arranges the buttons for the shown tab and rebuilds the function choices.
    void PC_DALIChange();
    // The checks of OK: true when all pass; otherwise the first failure is shown.
    // (Controllo_dati: "data check", the name the checks have always had.)
    bool Controllo_dati();
    void Btn_OKClick();
    // Cancel, Escape and the close box: edits are thrown away only when the installer agrees.
    void reject() override;
    void Btn_SelectAllClick();
    void Btn_ClearAllClick();
    // The column menus of the device table: Min-Max Value to "Y" or "N" in every row, Recall
    // Level to one of its choices in every row.
    void MinMaxValueClick(bool select);
    void RecallLevelClick(int choice);
    void Btn_DelRowClick();
    void Btn_InsRowClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();

    core::DaliAccess& model() { return model_; }
    GridView* device_view() const { return ACG_DALI_Device; }
    GridView* view(core::Dali2Table table) const;
    // The menu a right click on a header of the device table opens; null for other columns.
    QMenu* header_menu(int grid_column) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void build_layout();
    void build_device_table();
    GridView* build_dali2_table(core::Dali2Table table);
    void commit_edits();
    // Rows below a table's first empty one are not saved: asks before leaving any typed row
    // out. False when the installer goes back to the empty row.
    bool keep_rows_left_out();
    // Says how many references to functions the last row operation renumbered or emptied.
    void show_reference_changes();
    void refresh(GridView* view);
    // The DALI-2 table of the shown tab; none on "Select Device".
    bool shown_table(core::Dali2Table& table) const;

    const core::TextTable& texts_;
    // The active project's files: the same record, renewed whenever a project is opened.
    const core::ProjectPaths& files_;
    // The one row clipboard every table of the program shares.
    core::RowClipboard& clipboard_;
    std::function<core::TableOptions()> table_options_;
    core::Prompter& prompter_;
    core::DaliAccess model_;
    std::vector<std::string> Hint;
    std::vector<std::string> Hint_Fun;

    QLabel* L_SW_Code = nullptr;
    QLabel* L_Title = nullptr;
    QTabWidget* PC_DALI = nullptr;
    GridView* ACG_DALI_Device = nullptr;
    GridView* ASG = nullptr;
    GridView* ACG = nullptr;
    QMenu* PM_MinMaxValue = nullptr;
    QMenu* PM_RecallLevel = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_SelectAll = nullptr;
    QPushButton* Btn_ClearAll = nullptr;
    QPushButton* Btn_DelRow = nullptr;
    QPushButton* Btn_InsRow = nullptr;
    QPushButton* Btn_CopyRow = nullptr;
    QPushButton* Btn_PasteRow = nullptr;
    QLabel* L_Status = nullptr;
};

} // namespace corvane::ui
