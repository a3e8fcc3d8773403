// The open dialog's Export and Import buttons, with the file dialogs answered by the test and the
// name of an import typed into its dialog.

#include "scripted_prompter.h"
#include "test_project.h"

#include "core/archive/project_archive.h"
#include "core/common/project_name.h"
#include "core/common/text_table.h"
#include "core/image/compiler.h"
#include "core/shell/project.h"
#include "core/update/flash_history.h"
#include "ui/shell/open_conf.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The open dialog over a projects folder, its file dialogs answered with the file the test
// names.
class OpenConfArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.save = files.open = [this](QWidget*, const QString& title, const QString& suggested,
                                         const QString& filter) {
            asked.push_back(title.toStdString() + " | " +
                            fs::path(suggested.toStdString()).filename().string() + " | " +
                            filter.toStdString());
            return answer;
        };
        dialog.set_file_dialogs(files);
        dialog.show();
        list = dialog.findChild<QListWidget*>("ListBox1");
        export_button = dialog.findChild<QPushButton*>("Btn_Export");
        import_button = dialog.findChild<QPushButton*>("Btn_Import");
    }

    // Presses Import and runs act in the name dialog it shows; a dialog act leaves open is
    // cancelled. False when no name dialog came.
    bool import_with_name(const std::function<void(QDialog*, QLineEdit*)>& act) {
        bool shown = false;
        // Ends with the press, so that a name dialog that never came leaves nothing waiting.
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            look.stop();
            shown = true;
            EXPECT_EQ(d->objectName(), "FImportName");
            if (auto* name = d->findChild<QLineEdit*>("E_Name")) act(d, name);
            if (d->isVisible()) d->reject();
        });
        look.start();
        import_button->click();
        return shown;
    }
    static void type_name(QLineEdit* name, const QString& text) {
        name->selectAll();
        QTest::keyClicks(name, text);
        QTest::keyClick(name, Qt::Key_Return);
    }

    TempDir dir;
    fs::path projects = dir / "PROJECTS";
    core::TextTable texts = [] {
        core::TextTable t;
        t.Build_Text_Table();
        return t;
    }();
    ScriptedPrompter prompter;
    ui::TFOpenConf dialog{
        texts,
        [this] {
            return core::Shell::ProjectList{core::Load_Existing_Configuration(projects), 0};
        },
        prompter, projects, nullptr};
    // What each file dialog was shown, and the answer it gives.
    std::vector<std::string> asked;
    QString answer;
    ui::FileNameDialogs files;
    QListWidget* list = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* import_button = nullptr;
};

TEST_F(OpenConfArchiveTest, ExportsTheSelectedProjectAndImportsItBack) {
    write_text(projects / "Alpha" / "DALI_Access.xml", "<DALI_Access/>");
    write_text(projects / "Plant" / "ParGen.xml",
               "<Par_Gen><WiFi_PWD>wifi-secret</WiFi_PWD></Par_Gen>");
    dialog.hide();
    dialog.show();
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
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                  {'Q', texts[968]},
                                  {'I', "The project Plant was exported to " + file.string() +
                                            ". The passwords and keys were left out."}}));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(read_text(file).find("wifi-secret"), std::string::npos);

    // Its import proposes Plant, which exists: No goes back to the name, Cancel keeps it.
    fs::remove_all(projects / "Plant" / "ParGen.xml");
    prompter.shown.clear();
    ASSERT_TRUE(import_with_name([&](QDialog* d, QLineEdit* name) {
        EXPECT_EQ(name->text(), "Plant");
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(d->findChild<QPushButton*>("Btn_Cancel"), Qt::LeftButton);
    }));
    EXPECT_FALSE(fs::exists(projects / "Plant" / "ParGen.xml"));
    const ScriptedPrompter::Shown replace{
        'q', "A project named Plant exists already. Replace it with the imported one?"};
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{replace}));

    // Yes replaces it, selects it in the list and says so.
    prompter.shown.clear();
    prompter.answers = {true};
    list->setCurrentRow(0);
    ASSERT_TRUE(import_with_name([&](QDialog* d, QLineEdit* name) {
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                  replace,
                                  {'I', "The project Plant was imported from " + file.string() +
                                            " into " + (projects / "Plant").string() + "."}}));
    EXPECT_TRUE(asked.back().starts_with("Import a project | ")) << asked.back();
    EXPECT_TRUE(asked.back().ends_with(" | Project archives (*.cvz)")) << asked.back();
    EXPECT_TRUE(fs::exists(projects / "Plant" / "ParGen.xml"));
    EXPECT_EQ(list->currentItem()->text(), "Plant");
    EXPECT_EQ(dialog.Name_Conf(), "Plant");

    // A damaged file is refused with the reason, before any name is asked.
    prompter.shown.clear();
    write_text(file, "damaged");
    EXPECT_FALSE(import_with_name([](QDialog*, QLineEdit*) {}));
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
                  {'W', "The project Plant was exported to " + file.string() +
                            ".\nLeft out: DALI_Access.xml, a link, which is never followed."}}));
}
#endif
TEST_F(OpenConfArchiveTest, ReplacingKeepsTheHistoryAndAsksForTheSecretsNamingThem) {
    // The project as it was sent: other settings, no passwords.
    const fs::path sent = dir / "sent" / "Plant";
    write_text(sent / "ParGen.xml", "<Par_Gen><MQTT_Username>new-user</MQTT_Username></Par_Gen>");
    const fs::path file = dir / "Plant.cvz";
    ASSERT_TRUE(core::archive::export_project(sent, "Plant", file, {.without_secrets = true},
                                              std::chrono::system_clock::now()));
    answer = QString::fromStdString(file.string());

    // The project here: its passwords, a flash history and compiled banks.
    const fs::path plant = projects / "Plant";
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        fs::remove_all(plant);
        write_text(plant / "ParGen.xml", "<Par_Gen><MQTT_Password>pw-123</MQTT_Password>"
                                         "<MQTT_Username>old-user</MQTT_Username></Par_Gen>");
        for (int bank = 1; bank <= 3; ++bank)
            write_text(core::bank_path(plant, bank), "compiled");
        write_text(dir / "Ethernet_Update.xml", "<Ethernet_Update/>");
        ASSERT_TRUE(core::record_flash(
            {plant, dir / "Ethernet_Update.xml", 0, "ended", std::chrono::system_clock::now()}));
        ASSERT_EQ(core::flash_history(plant).size(), 1u);
        const std::string history_copy = read_text(core::flash_history(plant)[0] / "ParGen.xml");

        prompter.shown.clear();
        prompter.answers = {true, keep};
        ASSERT_TRUE(import_with_name([&](QDialog* d, QLineEdit*) {
            QTest::mouseClick(d->findChild<QPushButton*>("Btn_OK"), Qt::LeftButton);
        }));
        const std::vector<ScriptedPrompter::Shown> expected = {
            {'q', "A project named Plant exists already. Replace it with the imported one? Its "
                  "flash history is kept (copies: 1). Removed with the old files: bin/."},
            {'Q', "The archive holds no passwords or keys. Keep those the project Plant holds "
                  "now (MQTT password) in the imported one? No leaves them empty."},
            {'I', "The project Plant was imported from " + file.string() + " into " +
                      plant.string() + ". Its flash history is kept (copies: 1)." +
                      (keep ? " Its passwords and keys are kept: MQTT password." : "")}};
        EXPECT_EQ(prompter.shown, expected);
        const std::string par_gen = read_text(plant / "ParGen.xml");
        EXPECT_NE(par_gen.find("<MQTT_Username>new-user</MQTT_Username>"), std::string::npos);
        EXPECT_EQ(par_gen.find("<MQTT_Password>pw-123</MQTT_Password>") != std::string::npos, keep)
            << par_gen;
        ASSERT_EQ(core::flash_history(plant).size(), 1u);
        EXPECT_EQ(read_text(core::flash_history(plant)[0] / "ParGen.xml"), history_copy);
        EXPECT_TRUE(fs::is_empty(plant / "bin"));
    }
}

TEST_F(OpenConfArchiveTest, ImportsUnderTheNameTyped) {
    write_text(projects / "Plant" / "ParGen.xml",
               "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
    const fs::path file = dir / "Plant.cvz";
    ASSERT_TRUE(core::archive::export_project(projects / "Plant", "Plant", file, {},
                                              std::chrono::system_clock::now()));
    answer = QString::fromStdString(file.string());
    write_text(projects / "Plant" / "ParGen.xml", "<Par_Gen>changed here</Par_Gen>");

    // A name the rules refuse is said, with the rule, and the dialog stays; the name typed next
    // is taken.
    const std::string refused =
        core::message_text(texts, core::check_project_name("a/b").failure());
    ASSERT_TRUE(import_with_name([&](QDialog* d, QLineEdit* name) {
        type_name(name, "a/b");
        EXPECT_TRUE(d->isVisible());
        type_name(name, "Plant 2");
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                  {'E', refused},
                                  {'I', "The project Plant 2 was imported from " + file.string() +
                                            " into " + (projects / "Plant 2").string() + "."}}));
    EXPECT_EQ(read_text(projects / "Plant" / "ParGen.xml"), "<Par_Gen>changed here</Par_Gen>");
    EXPECT_NE(read_text(projects / "Plant 2" / "ParGen.xml").find("<NTP_Poll_Time>60"),
              std::string::npos);
    EXPECT_EQ(list->currentItem()->text(), "Plant 2");
    EXPECT_EQ(dialog.Name_Conf(), "Plant 2");
}

} // namespace
} // namespace corvane::test
