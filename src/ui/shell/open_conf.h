#pragma once

#include "core/shell/shell.h"
#include "ui/common/language_aware.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane::ui {

// Lists the project folders and lets the installer choose the one to open. (TFOpenConf: "open
// a configuration", a configuration being a project.)
class TFOpenConf : public QDialog, public LanguageAware {
public:
    // list_projects gives the projects to list at each showing, and the one selected first.
    using ListProjects = std::function<core::Shell::ProjectList()>;

    TFOpenConf(const core::TextTable& texts, ListProjects list_projects, QWidget* parent);
    void Set_Lang() override;

    // The project names found when the dialog was last shown.
    const std::vector<std::string>& SL() const { return SL_; }
    // The name chosen; kept from one showing to the next.
    const std::string& Name_Conf() const { return Name_Conf_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const core::TextTable& texts_;
    ListProjects list_projects_;
    std::vector<std::string> SL_;
    std::string Name_Conf_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
