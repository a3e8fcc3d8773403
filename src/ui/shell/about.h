#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

namespace corvane::ui {

class ClickLabel;

// Names the software, the converter it serves, its code, version and manual, and links to the
// maker's home page. Its texts are fixed English and do not follow the language.
class TFAbout : public QDialog {
public:
    // open_url opens the home page; host is the maker's web host; projects is the folder that
    // keeps the projects, shown so the user finds them in either layout.
    TFAbout(std::string host, std::function<bool(const std::string&)> open_url,
            const std::filesystem::path& projects, QWidget* parent);
    void Label4Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string host_;
    std::function<bool(const std::string&)> open_url_;
};

} // namespace corvane::ui
