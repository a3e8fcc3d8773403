// OK in an editing window after its file was replaced under it (an import of the project by
// the command line): the window asks before it overwrites, and No keeps what is on disk.

#include "shell_fixture.h"

#include "core/archive/project_archive.h"

#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

const char* const topics_xml =
    "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"hall/1\" Retained=\"N\" QoS=\"0\" "
    "Template=\"$VALUE$\" Channel=\"1\" Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/>"
    "</MQTT_Set_Topic>";

class ChangedOnDiskTest : public ShellTest {
protected:
    fs::path projects = app / "PROJECTS";
    fs::path project = projects / "Plant";
    fs::path archive = app / "B.cvz";

    void SetUp() override {
        write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>Plant</projectname></lastproj></Conf_Settings>");
        write_text(project / "ParGen.xml", "<Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
        write_text(project / "MQTT_Set_Topic.xml", topics_xml);
        write_text(project / "DALI_Access.xml",
                   "<DALI_Access><DALI_ID_DEVICE_2>1</DALI_ID_DEVICE_2></DALI_Access>");
        // Project B as it was sent: other values in each file, and a DALI-2 file Plant lacks.
        const fs::path b = app / "sent" / "B";
        write_text(b / "ParGen.xml", "<Par_Gen><NTP_Poll_Time>90</NTP_Poll_Time></Par_Gen>");
        write_text(b / "MQTT_Set_Topic.xml",
                   "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"b/1\" Retained=\"N\" QoS=\"0\" "
                   "Template=\"$VALUE$\" Channel=\"1\" Mnemonic=\"\"/></MQTT_Publish>"
                   "<MQTT_Subscribe/></MQTT_Set_Topic>");
        write_text(b / "DALI_Access.xml",
                   "<DALI_Access><DALI_ID_DEVICE_5>1</DALI_ID_DEVICE_5></DALI_Access>");
        write_text(b / "DALI2_Access.xml",
                   "<DALI2_Access><Set_Access/><Functions/></DALI2_Access>");
        ASSERT_TRUE(
            core::archive::export_project(b, "B", archive, {}, std::chrono::system_clock::now()));
    }

    // What the command line's "import B.cvz Plant --replace" does.
    void import_over_plant() {
        const auto checked = core::archive::check_archive_file(archive);
        ASSERT_TRUE(checked) << checked.reason();
        const auto imported =
            core::archive::import_project(projects, "Plant", *checked, {.replace = true});
        ASSERT_TRUE(imported) << imported.reason();
    }

    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const char* name :
             {"ParGen.xml", "MQTT_Set_Topic.xml", "DALI_Access.xml", "DALI2_Access.xml"})
            out[name] = fs::exists(project / name) ? read_text(project / name) : "(none)";
        return out;
    }
};

TEST_F(ChangedOnDiskTest, OkAsksBeforeItOverwritesAFileImportedUnderTheWindow) {
    const struct {
        const char* step;
        const char* changed; // as the question names them
        const char* written; // what the window's file holds after Yes
        const char* file;
    } windows[] = {
        {"Btn_Prm_Gen", "ParGen.xml", "<NTP_Poll_Time>60</NTP_Poll_Time>", "ParGen.xml"},
        {"Btn_MQTT_Set_Topic", "MQTT_Set_Topic.xml", "Topic=\"hall/1\"", "MQTT_Set_Topic.xml"},
        {"Btn_DALI_Access", "DALI_Access.xml, DALI2_Access.xml", "<DALI_ID_DEVICE_2>1<",
         "DALI_Access.xml"},
    };
    start();
    const std::map<std::string, std::string> before = files();
    for (const auto& w : windows) {
        SCOPED_TRACE(w.step);
        for (const auto& [name, bytes] : before)
            if (bytes == "(none)")
                fs::remove(project / name);
            else
                write_text(project / name, bytes);
        prompter.shown.clear();
        std::map<std::string, std::string> imported;
        bool shown = false;
        when_modal([&](QDialog* d) {
            shown = true;
            import_over_plant();
            imported = files();
            auto* ok = d->findChild<QPushButton*>("Btn_OK");
            // No goes back to the window and leaves the imported project whole.
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(files(), imported);
            // Yes writes what the window shows.
            prompter.answers = {true};
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_FALSE(d->isVisible());
            if (d->isVisible()) d->done(QDialog::Rejected);
        });
        click(w.step);
        ASSERT_TRUE(shown);
        const std::string question =
            core::fill_marks(main->state().text(5040), {std::string(w.changed)});
        EXPECT_EQ(prompter.shown,
                  (std::vector<ScriptedPrompter::Shown>{{'q', question}, {'q', question}}));
        EXPECT_NE(read_text(project / w.file).find(w.written), std::string::npos)
            << read_text(project / w.file);
    }
}

// A window whose file nobody touched saves without a question, also when the file's time
// changed but not its bytes.
TEST_F(ChangedOnDiskTest, AFileTouchedButNotChangedIsSavedWithoutAQuestion) {
    start();
    when_modal([&](QDialog* d) {
        fs::last_write_time(project / "ParGen.xml",
                            fs::last_write_time(project / "ParGen.xml") + std::chrono::hours(1));
        QTest::mouseClick(d->findChild<QPushButton*>("Btn_OK"), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        if (d->isVisible()) d->done(QDialog::Rejected);
    });
    click("Btn_Prm_Gen");
    EXPECT_TRUE(prompter.shown.empty());
}

} // namespace
} // namespace corvane::test
