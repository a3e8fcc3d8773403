#pragma once

#include "core/shell/shell.h"
#include "ui/common/language_aware.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane::core {
class Prompter;
}

namespace corvane::ui {

// How a window asks for a file's name: the system's file dialogs, or a test's answers. An empty
// answer means the installer cancelled.
struct FileNameDialogs {
    using Ask = std::function<QString(QWidget* parent, const QString& title,
                                      const QString& suggested, const QString& filter)>;
    Ask save;
    Ask open;
    static FileNameDialogs system();
};

// Lists the project folders and lets the installer choose the one to open. (TFOpenConf: "open
// a configuration", a configuration being a project.)
class TFOpenConf : public QDialog, public LanguageAware {
public:
    // list_projects gives the projects to list at each showing, and the one selected first.
    using ListProjects = std::function<core::Shell::ProjectList()>;

    // Export and Import work in Path_Projects, which outlives the dialog.
    TFOpenConf(const core::TextTable& texts, ListProjects list_projects, core::Prompter& prompter,
               const std::filesystem::path& Path_Projects, QWidget* parent);
    void Set_Lang() override;

    // The project names found when the dialog was last shown.
    const std::vector<std::string>& SL() const { return SL_; }
    // The name chosen; kept from one showing to the next.
    const std::string& Name_Conf() const { return Name_Conf_; }

    void set_file_dialogs(FileNameDialogs dialogs) { file_dialogs_ = std::move(dialogs); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lists the projects again and selects one (by name), else the one list_projects gives.
    void list(const std::string& select);
    // The selected project into an archive file the installer names, saying where it went.
    void Btn_ExportClick();
    // An archive file the installer names into a project under the name the installer gives
    // (proposed from the archive), asking before one is replaced and whether to keep its
    // secrets, and saying what was done.
    void Btn_ImportClick();

    const core::TextTable& texts_;
    ListProjects list_projects_;
    core::Prompter& prompter_;
    const std::filesystem::path& Path_Projects_;
    FileNameDialogs file_dialogs_ = FileNameDialogs::system();
    std::vector<std::string> SL_;
    std::string Name_Conf_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Export = nullptr;
    QPushButton* Btn_Import = nullptr;
};

} // namespace corvane::ui
