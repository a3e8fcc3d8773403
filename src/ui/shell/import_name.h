#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::core {
class TextTable;
}

namespace corvane::ui {

// Asks the name a project taken in from an archive gets, proposing the one it was sent with.
// OK hands the name to the caller, which says why a name cannot be taken (and the dialog stays
// open) or takes it.
class TFImportName : public QDialog {
public:
    // True when the name is taken; on false the caller has told the installer why.
    using TakeName = std::function<bool(const std::string& name)>;

    TFImportName(const core::TextTable& texts, const std::string& proposed, TakeName take,
                 QWidget* parent);

    std::string name() const;

private:
    void Btn_OKClick();

    TakeName take_;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* E_Name = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace corvane::ui
