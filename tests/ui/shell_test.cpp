#include "process_control.h"
#include "shell_fixture.h"

#include "core/common/folder_lock.h"
#include "core/shell/settings.h"
#include "core/text/language_file.h"
#include "ui/shell/new_project.h"
#include "ui/shell/open_conf.h"
#include "ui/update/boot.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// Needs a QLabel of that name somewhere below w, as the result of the search is used without a
// check.
QString label(const QWidget& w, const char* name) {
    return w.findChild<QLabel*>(name)->text();
}

// Types a name into the new-configuration dialog and presses OK; Cancel closes it if it stays.
void create_through_dialog(const std::string& name) {
    // The name is captured by value: the action runs from a timer after this function has
    // returned, when a reference to the argument could be dangling.
    ShellTest::when_modal([name](QDialog* d) {
        d->findChild<QLineEdit*>("E_New_Proj")->setText(QString::fromStdString(name));
        d->findChild<QPushButton*>("Btn_OK")->click();
        // A refused name can leave the dialog open, and the click on Btn_New that opened it would
        // then never return.
        if (d->isVisible()) d->findChild<QPushButton*>("Btn_Cancel")->click();
    });
}

TEST_F(ShellTest, FirstStartCreatesFoldersAndShowsNoProject) {
    start();
    for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(fs::is_directory(app / folder));
    EXPECT_EQ(main->windowTitle(), "Norvik - Configurator CX30512 - DALI / MQTT ");
    EXPECT_EQ(label(*main, "L_Name_Conf"), "None Configuration Opened ");
    EXPECT_EQ(label(*main, "L_Name_Conf_L2"), "Use Step1 to open or create new configuration");
    EXPECT_EQ(main->button("Btn_Prm_Gen")->text(), "Set Communication");
    EXPECT_EQ(main->button("Btn_CreateBin")->toolTip(),
              "Update the actual Firmware and/or Configuration in the device");
    EXPECT_EQ(main->size(), QSize(694, 440));
    // Without a settings file neither internet flag is set, so no version check is scheduled.
    EXPECT_FALSE(main->Timer_Update().enabled());
    EXPECT_FALSE(main->findChild<QLabel*>("L_Step_6")->isVisible());

    // Steps 2 to 5 need a project.
    for (const char* step :
         {"Btn_Prm_Gen", "Btn_MQTT_Set_Topic", "Btn_DALI_Access", "Btn_CreateBin"})
        click(step);
    // Four clicks give four errors with text 18. The whole record is compared, so an extra message
    // would fail here too.
    EXPECT_EQ(prompter.shown, errors({18, 18, 18, 18}));

    // Closing writes every default.
    main->close();
    EXPECT_EQ(core::read_settings(app / "Corvane.xml"), core::Settings{});
}

TEST_F(ShellTest, TheMainWindowIsUpFirstThenTheOtherWindowsAndTheIconsFollow) {
    fs::create_directories(app / "PROJECTS" / "P");
    test::write_text(app / "Corvane.xml",
                     "<Conf_Settings><lastproj><projectname>P</projectname></lastproj>"
                     "</Conf_Settings>");
    windows_after_show = true;
    start();
    EXPECT_EQ(main->windows().dali_access, nullptr) << "made before the main window was up";
    // The first paint leaves the step's icon out; it is drawn in a turn of its own.
    QPushButton* step = main->button("Btn_DALI_Access");
    const QImage first = step->grab().toImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->windows().dali_access != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return step->grab().toImage() != first; }, 5000))
        << "the icon never came";

    bool opened = false;
    when_modal([&opened](QDialog* d) {
        opened = true;
        d->reject();
    });
    click("Btn_DALI_Access");
    EXPECT_TRUE(opened);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ShellTest, InstalledCopyKeepsEverythingInTheDataFolder) {
    const fs::path data = app / "home" / "corvane";
    const fs::path shipped = app / "share" / "LANGUAGE";
    test::write_text(shipped / "Deutsch.lng", "STR15 = Neue Konfiguration\n");
    core::Settings remembered;
    remembered.Language_Name = "Deutsch";
    fs::create_directories(data);
    ASSERT_TRUE(core::write_settings(data / "Corvane.xml", remembered).ok());
    folders = core::AppFolders{app / "bin", data, shipped, app / "libexec" / "Ethernet_Update"};
    start();
    for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    EXPECT_FALSE(fs::exists(app / "bin"));
    // The shipped language named in the settings is found.
    EXPECT_EQ(main->button("Btn_New")->text(), "Neue Konfiguration");
    main->close();
    EXPECT_EQ(core::read_settings(data / "Corvane.xml").Language_Name, "Deutsch");
}

TEST_F(ShellTest, NewProjectRefusalsCreateNothing) {
    fs::create_directories(app / "PROJECTS" / "Plant");
    start();
    // The message names the rule a refused name breaks, after the text of the refusal.
    struct Case {
        std::string name;
        int text;
        int rule;
        std::string what;
    };
    const Case cases[] = {
        {"", 107, -1, ""},         {"   ", 105, 5074, ""},
        {"PLANT", 106, -1, ""},    {"Plant", 106, -1, ""},
        {"..", 105, 5071, ""},     {"../escape", 105, 5071, ""},
        {"a\\b", 105, 5073, "\\"}, {"Plant\u200B", 105, 5072, "U+200B"},
    };
    for (const Case& c : cases) {
        prompter.shown.clear();
        create_through_dialog(c.name);
        click("Btn_New");
        const std::string message =
            main->state().text(c.text) + (c.rule < 0 ? "" : main->state().text(c.rule)) + c.what;
        EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{{'E', message}})) << c.name;
        EXPECT_FALSE(main->state().project_active()) << c.name;
    }
    EXPECT_EQ(test::names_in(app / "PROJECTS"),
              (std::vector<std::string>{core::projects_lock_file_name, "Plant"}));
    EXPECT_FALSE(fs::exists(app / "escape"));
}

TEST_F(ShellTest, NewProjectBecomesActiveAndIsRemembered) {
    start();
    create_through_dialog("Hall 3");
    click("Btn_New");
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(main->state().Path_Project, app / "PROJECTS" / "Hall 3");
    EXPECT_EQ(main->state().files.File_ParGen, app / "PROJECTS" / "Hall 3" / "ParGen.xml");
    EXPECT_TRUE(fs::is_directory(app / "PROJECTS" / "Hall 3" / "bin"));
    EXPECT_EQ(label(*main, "L_Name_Conf"), "Opened Configuration of the Converter : ");
    EXPECT_EQ(label(*main, "L_Name_Conf_L2"), "Hall 3");
    main->close();
    EXPECT_EQ(core::read_settings(app / "Corvane.xml").Name_Project, "Hall 3");
}

// The remembered name and the folder name differ only in case by the time the dialog opens, so an
// exact comparison would find no row to preselect.
TEST_F(ShellTest, OpenPreselectsTheActiveProjectWhateverItsCase) {
    for (const char* name : {"Alpha", "PLANT", "Zeta"})
        fs::create_directories(app / "PROJECTS" / name);
    test::write_text(
        app / "Corvane.xml",
        "<Conf_Settings><lastproj><projectname>PLANT</projectname></lastproj></Conf_Settings>");
    start();
    ASSERT_TRUE(main->state().project_active());
    // The folder is renamed by hand to other letter case; the open dialog still finds it.
    fs::rename(app / "PROJECTS" / "PLANT", app / "PROJECTS" / "tmp");
    // Going through tmp makes this a real change of name even on a file system that ignores case,
    // where PLANT and Plant are the same entry.
    fs::rename(app / "PROJECTS" / "tmp", app / "PROJECTS" / "Plant");
    QString selected;
    // Capturing locals by reference works because the click below does not return before this
    // action has run.
    when_modal([&](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("ListBox1");
        EXPECT_EQ(list->count(), 3);
        selected = list->currentItem()->text();
        // The rows are Alpha, Plant and Zeta, so row 2 is Zeta and differs from the preselected
        // project.
        list->setCurrentRow(2);
        d->findChild<QPushButton*>("Btn_OK")->click();
    });
    click("Btn_Open");
    EXPECT_EQ(selected, "Plant");
    EXPECT_EQ(main->state().Name_Project, "Zeta");
    EXPECT_EQ(label(*main, "L_Name_Conf_L2"), "Zeta");

    // Cancel changes nothing.
    when_modal([](QDialog* d) {
        // Row 0 is Alpha, not the active Zeta, so a selection wrongly taken over on Cancel would
        // show.
        d->findChild<QListWidget*>("ListBox1")->setCurrentRow(0);
        d->findChild<QPushButton*>("Btn_Cancel")->click();
    });
    click("Btn_Open");
    EXPECT_EQ(main->state().Name_Project, "Zeta");
}

TEST_F(ShellTest, OpenWithNoProjectsLeavesNoneActive) {
    start();
    // Starts at -1 so that a dialog that never opened is not mistaken for an empty list, which
    // gives 0.
    int rows = -1;
    when_modal([&](QDialog* d) {
        rows = d->findChild<QListWidget*>("ListBox1")->count();
        // OK with nothing to select still has to close the dialog, and it must not make a project
        // active.
        d->findChild<QPushButton*>("Btn_OK")->click();
    });
    click("Btn_Open");
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(main->state().project_active());
    EXPECT_EQ(label(*main, "L_Name_Conf"), "None Configuration Opened ");
    click("Btn_DALI_Access");
    EXPECT_EQ(prompter.shown, errors({18}));
}

TEST_F(ShellTest, DeletedRememberedProjectIsKeptInTheSettings) {
    test::write_text(
        app / "Corvane.xml",
        "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj>"
        "<lastipadd><ipaddress>10.1.1.9</ipaddress></lastipadd>"
        "<lastinternet><enable_internet>1</enable_internet><enable_update>0</enable_update>"
        "</lastinternet></Conf_Settings>");
    start();
    EXPECT_FALSE(main->state().project_active());
    EXPECT_EQ(label(*main, "L_Name_Conf_L2"), "Use Step1 to open or create new configuration");
    EXPECT_FALSE(main->Timer_Update().enabled());
    main->close();
    const core::Settings saved = core::read_settings(app / "Corvane.xml");
    EXPECT_EQ(saved.Name_Project, "Gone");
    EXPECT_EQ(saved.Last_IP_Address, "10.1.1.9");
    EXPECT_TRUE(saved.enable_internet);
    EXPECT_FALSE(saved.enable_update);
}

TEST_F(ShellTest, NewProjectBasedOnATemplateAsksForEachPlaceholder) {
    start();
    const fs::path projects = main->state().Path_Projects;
    fs::create_directories(projects / "Template");
    test::write_text(projects / "Template" / "ParGen.xml",
                     "<Par_Gen><MQTT_Client_ID>conv-${SITE}</MQTT_Client_ID>"
                     "<Ethernet_IP4>${IP4}</Ethernet_IP4>"
                     "<NTP_Poll_Time>1000</NTP_Poll_Time></Par_Gen>");
    fs::create_directories(projects / "Plain");
    std::vector<std::string> offered;
    ShellTest::when_modal([&](QDialog* d) {
        auto* based_on = d->findChild<QComboBox*>("CB_Based_On");
        for (int i = 0; i < based_on->count(); ++i)
            offered.push_back(based_on->itemText(i).toStdString());
        based_on->setCurrentText("Template");
        d->findChild<QLineEdit*>("E_New_Proj")->setText("North");
        d->findChild<QLineEdit*>("E_Value_SITE")->setText("north");
        // A value missing: the core's message is shown and the dialog stays, on its line.
        d->findChild<QPushButton*>("Btn_OK")->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget()->objectName().toStdString(), "E_Value_IP4");
        d->findChild<QLineEdit*>("E_Value_IP4")->setText("42");
        d->findChild<QPushButton*>("Btn_OK")->click();
        if (d->isVisible()) d->findChild<QPushButton*>("Btn_Cancel")->click();
    });
    click("Btn_New");
    EXPECT_EQ(offered, (std::vector<std::string>{"(none)", "Plain", "Template"}));
    EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{
                                  {'E', "The template's placeholder IP4 has no value"}}));
    const std::string made = test::read_text(projects / "North" / "ParGen.xml");
    EXPECT_NE(made.find("<MQTT_Client_ID>conv-north</MQTT_Client_ID>"), std::string::npos);
    EXPECT_NE(made.find("<Ethernet_IP4>42</Ethernet_IP4>"), std::string::npos);
    EXPECT_EQ(main->state().Path_Project, projects / "North");
    EXPECT_TRUE(fs::is_directory(projects / "North" / "bin"));
}

// A value that the windows' checks refuse is refused before anything is made, with the check's
// message naming its placeholder, and the installer is put on that placeholder's line to
// correct it; all by keys.
TEST_F(ShellTest, NewProjectBasedOnATemplateRefusesAValueTheChecksRefuse) {
    start();
    const fs::path projects = main->state().Path_Projects;
    fs::create_directories(projects / "Template");
    test::write_text(projects / "Template" / "ParGen.xml",
                     "<Par_Gen><MQTT_Server_URL>b</MQTT_Server_URL>"
                     "<MQTT_Client_ID>conv-${SITE}</MQTT_Client_ID>"
                     "<Ethernet_IP4>${IP4}</Ethernet_IP4><Ethernet_GAT4>${GW}</Ethernet_GAT4>"
                     "<NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>");
    const std::string refused = "The value of IP4 does not pass the checks: ParGen.xml, "
                                "Ethernet_IP4: Error Ethernet!! IP Address 4 must be between 0 "
                                "and 255";
    for (const char* octet : {"300", "abc"}) {
        SCOPED_TRACE(octet);
        prompter.shown.clear();
        std::vector<std::string> on_refusal; // what is on disk while the dialog shows the refusal
        const auto type = [&](QDialog* d) {
            d->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            const auto focused = [d] { return d->focusWidget()->objectName().toStdString(); };
            QTest::keyClicks(d->focusWidget(), "North");
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(focused(), "CB_Based_On");
            QTest::keyClick(d->focusWidget(), Qt::Key_Down);
            ASSERT_EQ(d->findChild<QComboBox*>("CB_Based_On")->currentText(), "Template");
            for (const char* value : {"north", octet, "1"}) {
                QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
                QTest::keyClicks(d->focusWidget(), value);
            }
            ASSERT_EQ(focused(), "E_Value_GW");
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(focused(), "E_Value_IP4");
            on_refusal = test::names_in(projects);
            // The value is selected, so what is typed replaces it.
            QTest::keyClicks(d->focusWidget(), "44");
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        };
        ShellTest::when_modal([&](QDialog* d) {
            type(d);
            if (d->isVisible()) d->findChild<QPushButton*>("Btn_Cancel")->click();
        });
        click("Btn_New");
        EXPECT_EQ(prompter.shown, (std::vector<ScriptedPrompter::Shown>{{'E', refused}}));
        EXPECT_EQ(on_refusal,
                  (std::vector<std::string>{core::projects_lock_file_name, "Template"}));
        EXPECT_NE(test::read_text(projects / "North" / "ParGen.xml")
                      .find("<Ethernet_IP4>44</Ethernet_IP4>"),
                  std::string::npos);
        EXPECT_EQ(main->state().Path_Project, projects / "North");
        fs::remove_all(projects / "North");
    }
}

// Many placeholders scroll within the dialog, and a name too long for its line, shown cut,
// still takes its value.
TEST_F(ShellTest, NewProjectFromATemplateWithManyPlaceholders) {
    start();
    const fs::path projects = main->state().Path_Projects;
    const std::string long_name(64, 'L');
    std::string pargen = "<Par_Gen><MQTT_Client_ID>";
    for (int i = 0; i < 11; ++i)
        pargen += "${P" + std::to_string(i) + "}";
    // A poll time, which the window's checks ask of every project.
    pargen += "${" + long_name + "}</MQTT_Client_ID><NTP_Poll_Time>1000</NTP_Poll_Time></Par_Gen>";
    test::write_text(projects / "Many" / "ParGen.xml", pargen);
    int dialog_height = 0;
    ShellTest::when_modal([&](QDialog* d) {
        d->findChild<QComboBox*>("CB_Based_On")->setCurrentText("Many");
        d->findChild<QLineEdit*>("E_New_Proj")->setText("Site");
        for (int i = 0; i < 11; ++i)
            d->findChild<QLineEdit*>(QString("E_Value_P%1").arg(i))->setText(QString::number(i));
        auto* last = d->findChild<QLineEdit*>(QString::fromStdString("E_Value_" + long_name));
        last->setText("-end");
        dialog_height = d->height();
        // Tab from the drop-down reaches the first value line.
        d->findChild<QComboBox*>("CB_Based_On")->setFocus();
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(d->focusWidget()->objectName(), "E_Value_P0");
        QTest::keyClick(last, Qt::Key_Return);
        if (d->isVisible()) d->findChild<QPushButton*>("Btn_Cancel")->click();
    });
    click("Btn_New");
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_NE(test::read_text(projects / "Site" / "ParGen.xml")
                  .find("<MQTT_Client_ID>012345678910-end</MQTT_Client_ID>"),
              std::string::npos);
    // Twelve lines of 28 pixels would not fit under the fields above them in 480 pixels.
    EXPECT_LT(dialog_height, 480);
}

TEST_F(ShellTest, LanguageChangeRelabelsWindowsAlreadyCreated) {
    fs::create_directories(app / "LANGUAGE");
    // The bytes C2 B6 are the UTF-8 paragraph sign, which encloses a text whose outer blanks
    // count. STR9 thus keeps its last blank and appears below as "Keine Konfiguration " without
    // the signs.
    test::write_text(
        app / "LANGUAGE" / "Deutsch.lng",
        "STR15 = Neue Konfiguration\nSTR9 = \xC2\xB6Keine Konfiguration \xC2\xB6\nSTR102 = Name\n");
    start();
    core::AppState& state = main->state();
    std::string name = "Deutsch";
    // The text table is loaded first, since Change_Language() then relabels the windows from it.
    core::Init_Language(state.Text_Table, state.Path_Language, name);
    main->Change_Language();
    EXPECT_EQ(main->button("Btn_New")->text(), "Neue Konfiguration");
    // The file has no entry for this button, so it keeps its English text: fallback works text by
    // text, not for the whole file.
    EXPECT_EQ(main->button("Btn_Open")->text(), "Open Configuration");
    EXPECT_EQ(label(*main, "L_Name_Conf"), "Keine Konfiguration ");
    // The dialog can be found without having been opened, because start() creates the windows in
    // advance. It must be relabelled while hidden.
    auto* new_project = main->findChild<QDialog*>("FNew_Project");
    EXPECT_EQ(label(*new_project, "Label1"), "Name");
    // A message reads the table when it is shown.
    click("Btn_CreateBin");
    EXPECT_EQ(prompter.shown, errors({18}));
}

TEST_F(ShellTest, StartsInTheRememberedLanguageOrFallsBackToEnglish) {
    fs::create_directories(app / "LANGUAGE");
    test::write_text(app / "LANGUAGE" / "English.lng", "STR0 = Start here");
    test::write_text(
        app / "Corvane.xml",
        "<Conf_Settings><lastlang><language>Missing</language></lastlang></Conf_Settings>");
    start();
    EXPECT_EQ(main->state().Language_Name, "English");
    EXPECT_EQ(label(*main, "L_Begin"), "Start here");
    main->close();
    EXPECT_EQ(core::read_settings(app / "Corvane.xml").Language_Name, "English");
}

TEST_F(ShellTest, VersionTimerChecksAfterAMinuteThenEveryTwoHours) {
    test::write_text(app / "Corvane.xml",
                     "<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
                     "<enable_update>1</enable_update></lastinternet></Conf_Settings>");
    // Set before start() so that the first minute counts from 5000 and is over at 65000.
    clock.now = 5000;
    start();
    const core::VersionTimer& timer = main->Timer_Update();
    ASSERT_TRUE(timer.enabled());
    EXPECT_EQ(timer.interval_ms(), 60000);
    // This Qt timer only wakes the window. Whether a check is due is decided by the manual clock,
    // so the test calls poll_version_timer() itself.
    auto* wakeup = main->findChild<QTimer*>("Timer_Update");
    EXPECT_TRUE(wakeup->isActive());
    EXPECT_EQ(wakeup->interval(), 60000);
    auto* link = main->findChild<QLabel*>("LL_Update");
    EXPECT_FALSE(link->isVisible());

    // A wake-up before the minute is up only waits for the rest of it.
    version_check.newer = true;
    // 5000 + 59999 is one millisecond short of the minute, so no check is made and the wake-up is
    // set to the remaining 1 ms.
    clock.now = 64999;
    main->poll_version_timer();
    EXPECT_EQ(version_check.calls, 0);
    EXPECT_EQ(wakeup->interval(), 1);

    clock.now = 65000;
    main->poll_version_timer();
    // The fake answers inside the call, so the link is shown and the two-hour interval of 7200000
    // ms is running by the time poll_version_timer() returns.
    EXPECT_EQ(version_check.calls, 1);
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(link->text().contains("http://www.maker.test/Home/download/download.asp#HX30512"));
    EXPECT_TRUE(link->text().contains("New Version Available. Click Here for more Details"));
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(timer.interval_ms(), 7200000);
    EXPECT_EQ(wakeup->interval(), 7200000);

    // While a check runs the timer stays off, whatever sets it meanwhile.
    version_check.defer = true;
    // The second interval counts from the first check at 65000; this is again one millisecond
    // before it ends.
    clock.now = 65000 + 7199999;
    main->poll_version_timer();
    EXPECT_EQ(version_check.calls, 1);
    clock.now = 65000 + 7200000;
    main->poll_version_timer();
    // The check has been asked for, but its answer is held back until answer() below.
    EXPECT_EQ(version_check.calls, 2);
    // Both flags are set, so this call would switch the timer on if no check were running.
    main->update_timer_state();
    EXPECT_FALSE(timer.enabled());
    EXPECT_FALSE(wakeup->isActive());
    // The answer ends the check: it hides the link of the earlier result and starts the next two
    // hours.
    version_check.answer(false);
    EXPECT_FALSE(link->isVisible());
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(wakeup->interval(), 7200000);
}

TEST_F(ShellTest, UpdateDeviceWritesBankFilesOrReportsTheCompileError) {
    fs::create_directories(app / "PROJECTS" / "P");
    test::write_text(
        app / "Corvane.xml",
        "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
    start();
    bool update_dialog = false;
    when_modal([&](QDialog* d) {
        update_dialog = dynamic_cast<ui::TFBoot*>(d) != nullptr;
        d->reject();
    });
    click("Btn_CreateBin");
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_TRUE(update_dialog);
    for (const char* bank : {"bank1.bin", "bank2.bin", "bank3.bin"})
        EXPECT_TRUE(fs::exists(app / "PROJECTS" / "P" / "bin" / bank));

    const auto before = test::read_bytes(app / "PROJECTS" / "P" / "bin" / "bank1.bin");
    test::write_text(app / "PROJECTS" / "P" / "ParGen.xml", "<ParGen><DALI_Console_Port>");
    click("Btn_CreateBin");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, 'E');
    EXPECT_TRUE(prompter.shown[0].text.starts_with("Unexpected error: ")) << prompter.shown[0].text;
    EXPECT_NE(prompter.shown[0].text.find("ParGen.xml"), std::string::npos);
    EXPECT_EQ(test::read_bytes(app / "PROJECTS" / "P" / "bin" / "bank1.bin"), before);
}

TEST_F(ShellTest, MakerLinksOpenTheHomePage) {
    start();
    auto* norvik = main->findChild<QLabel*>("L_Norvik");
    // The text is the host that the fixture passes in, and the link opened below is built on it
    // too.
    EXPECT_EQ(norvik->text(), "www.maker.test");
    QTest::mouseClick(norvik, Qt::LeftButton);
    EXPECT_EQ(opened_urls,
              std::vector<std::string>{"http://www.maker.test/HOME/default.asp?frompg=CX30512"});
}

TEST_F(ShellTest, AboutBoxKeepsItsEnglishTexts) {
    fs::create_directories(app / "LANGUAGE");
    test::write_text(app / "LANGUAGE" / "Deutsch.lng", "STR12 = Information DE");
    start();
    // The box is opened with another language loaded, so its labels must not change with the text
    // table.
    std::string name = "Deutsch";
    core::Init_Language(main->state().Text_Table, main->state().Path_Language, name);
    main->Change_Language();
    QStringList texts;
    QSize size;
    when_modal([&](QDialog* d) {
        // The names are in the same order as the expected texts below.
        for (const char* l : {"Label1", "Label2", "Label9", "Label10", "Label12"})
            texts << label(*d, l);
        size = d->size();
        d->accept();
    });
    click("Btn_Info");
    EXPECT_EQ(texts, (QStringList{"Software Corvane ", "DALI / MQTT - Converter", "CX30512",
                                  "1.305", "MX30512"}));
    EXPECT_EQ(size, QSize(425, 148));
}

TEST_F(ShellTest, AboutBoxShowsWhereProjectsAreKept) {
    start();
    QString shown;
    QString whole;
    when_modal([&](QDialog* d) {
        shown = label(*d, "Label14");
        // Read while the dialog is open, together with the text, because the text alone may be
        // shortened with an ellipsis.
        whole = d->findChild<QLabel*>("Label14")->toolTip();
        d->accept();
    });
    click("Btn_Info");
    const QString projects = QString::fromStdString((app / "PROJECTS").string());
    // A long folder is cut in the middle and shown whole as the tooltip.
    EXPECT_TRUE(shown == projects || (shown.contains(QChar(0x2026)) && whole == projects))
        << shown.toStdString();
    // The cut is in the middle, so the last folder name stays readable even in a shortened path.
    EXPECT_TRUE(shown.endsWith("PROJECTS")) << shown.toStdString();
}

TEST_F(ShellTest, StartProgramWaitsForAProgramThatEnds) {
    start();
    const fs::path out = app / "args.txt";
    EXPECT_EQ(
        main->Start_Program(CORVANE_EXIT_AT_ONCE, {out.string(), "two words", "$(touch x)"}, false),
        core::StartOutcome::ended);
    // Arguments arrive as they are: no shell splits or expands them.
    EXPECT_EQ(test::read_text(out), "two words\n$(touch x)\n");
    // A path without a program is reported by the return value, at once and apart from a program
    // that ran.
    EXPECT_EQ(main->Start_Program(app / "no-such-program", {}, false),
              core::StartOutcome::not_started);
}

TEST_F(ShellTest, StartProgramStopsWaitingAfter150Seconds) {
    start();
    clock.step_ms = 5000;
    bool notice_seen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto* notice = main->findChild<QDialog*>("ProgramWaitNotice");
            notice && notice->isVisible())
            notice_seen = true;
    });
    probe.start(0);
    const fs::path pid_file = app / "pid";
    const auto outcome = main->Start_Program(CORVANE_RUN_LONG, {pid_file.string()}, true);
    EXPECT_EQ(outcome, core::StartOutcome::still_running);
    EXPECT_GE(clock.now, 150000);
    EXPECT_LT(clock.now, 160000);
    EXPECT_TRUE(notice_seen);
    // The program goes on by itself; stop it so the test leaves nothing behind.
    const auto pid_written = [&] {
        return fs::exists(pid_file) && test::read_text(pid_file).ends_with('\n');
    };
    for (int i = 0; i < 500 && !pid_written(); ++i)
        QTest::qWait(10);
    const long pid = std::stol(test::read_text(pid_file));
    EXPECT_TRUE(test::process_running(pid));
    test::kill_process(pid);
}

} // namespace
} // namespace corvane::test
