// The open dialog's Export and Import buttons, with the file dialogs answered by the test.

#include "scripted_prompter.h"
#include "test_project.h"

#include "core/common/text_table.h"
#include "core/shell/project.h"
#include "ui/shell/open_conf.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

TEST(OpenConfArchive, ExportsTheSelectedProjectAndImportsItBack) {
    TempDir dir;
    const fs::path projects = dir / "PROJECTS";
    write_text(projects / "Alpha" / "DALI_Access.xml", "<DALI_Access/>");
    write_text(projects / "Plant" / "ParGen.xml",
               "<Par_Gen><WiFi_PWD>wifi-secret</WiFi_PWD></Par_Gen>");
    core::TextTable texts;
    texts.Build_Text_Table();
    ScriptedPrompter prompter;
    ui::TFOpenConf dialog(
        texts,
        [&] {
            return core::Shell::ProjectList{core::Load_Existing_Configuration(projects), 0};
        },
        prompter, projects, nullptr);
    // What each file dialog was shown, and the answer it gives.
    std::vector<std::string> asked;
    QString answer;
    ui::FileNameDialogs files;
    files.save = files.open = [&](QWidget*, const QString& title, const QString& suggested,
                                  const QString& filter) {
        asked.push_back(title.toStdString() + " | " +
                        fs::path(suggested.toStdString()).filename().string() + " | " +
                        filter.toStdString());
        return answer;
    };
    dialog.set_file_dialogs(files);
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>("ListBox1");
    auto* export_button = dialog.findChild<QPushButton*>("Btn_Export");
    auto* import_button = dialog.findChild<QPushButton*>("Btn_Import");
    EXPECT_EQ(export_button->text(), "Export");
    EXPECT_EQ(import_button->text(), "Import");

    // Export of Plant without its secrets; a cancelled file dialog writes nothing.
    list->setCurrentRow(1);
    export_button->click();
    const fs::path file = dir / "sent.cvz";
    answer = QString::fromStdString(file.string());
    prompter.answers = {true};
    export_button->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Export the project | Plant.cvz | Project archives (*.cvz)");
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{{'Q', texts[968]}}));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(read_text(file).find("wifi-secret"), std::string::npos);

    // Its import meets Plant: No keeps it, Yes replaces it and selects it in the list.
    fs::remove_all(projects / "Plant" / "ParGen.xml");
    prompter.shown.clear();
    prompter.answers = {false};
    import_button->click();
    EXPECT_FALSE(fs::exists(projects / "Plant" / "ParGen.xml"));
    prompter.answers = {true};
    list->setCurrentRow(0);
    import_button->click();
    const ScriptedPrompter::Shown replace{
        'q', "A project named Plant exists already. Replace it with the imported one?"};
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{replace, replace}));
    EXPECT_TRUE(asked.back().starts_with("Import a project | ")) << asked.back();
    EXPECT_TRUE(asked.back().ends_with(" | Project archives (*.cvz)")) << asked.back();
    EXPECT_TRUE(fs::exists(projects / "Plant" / "ParGen.xml"));
    EXPECT_EQ(list->currentItem()->text(), "Plant");
    EXPECT_EQ(dialog.Name_Conf(), "Plant");

    // A damaged file is refused with the reason.
    prompter.shown.clear();
    write_text(file, "damaged");
    import_button->click();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, 'E');
    EXPECT_TRUE(prompter.shown[0].text.starts_with(
        "The project cannot be imported: the file is not a readable project archive"))
        << prompter.shown[0].text;
    EXPECT_EQ(list->count(), 2);
}

#ifndef _WIN32 // links need a privilege there
// A link in the project is left out of the archive, and the export says so once it is written.
TEST(OpenConfArchive, AnExportThatLeftOutALinkSaysSo) {
    TempDir dir;
    const fs::path projects = dir / "PROJECTS";
    write_text(projects / "Plant" / "ParGen.xml", "<Par_Gen/>");
    write_text(dir / "private.txt", "private-words");
    fs::create_symlink(dir / "private.txt", projects / "Plant" / "DALI_Access.xml");
    core::TextTable texts;
    texts.Build_Text_Table();
    ScriptedPrompter prompter;
    ui::TFOpenConf dialog(
        texts,
        [&] {
            return core::Shell::ProjectList{core::Load_Existing_Configuration(projects), 0};
        },
        prompter, projects, nullptr);
    const fs::path file = dir / "sent.cvz";
    ui::FileNameDialogs files;
    files.save = files.open = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QString::fromStdString(file.string());
    };
    dialog.set_file_dialogs(files);
    dialog.show();
    prompter.answers = {false};
    QTest::mouseClick(dialog.findChild<QPushButton*>("Btn_Export"), Qt::LeftButton);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(read_text(file).find("private-words"), std::string::npos);
    EXPECT_EQ(prompter.shown,
              (std::vector<ScriptedPrompter::Shown>{
                  {'Q', texts[968]},
                  {'W', "The project was exported, with what follows left out.\n"
                        "Left out: DALI_Access.xml, a link, which is never followed."}}));
}
#endif

} // namespace
} // namespace corvane::test
