// The update dialog: from a new project to a started updater, and the dialog's own rules.

#include "process_control.h"
#include "shell_fixture.h"

#include "core/common/path_util.h"
#include "core/shell/settings.h"
#include "core/update/flash_history.h"
#include "core/update/update_job.h"
#include "platform/icmp_echo_client.h"
#include "ui/common/event_loop_clock.h"
#include "ui/common/message_prompter.h"
#include "ui/update/boot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>

#include <limits>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

QStringList boxes(QDialog* d) {
    QStringList out;
    for (const char* name : {"E_IP1", "E_IP2", "E_IP3", "E_IP4"})
        out << d->findChild<QLineEdit*>(name)->text();
    return out;
}

void set_boxes(QDialog* d, const QStringList& values) {
    const char* names[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
    for (int i = 0; i < 4; ++i)
        d->findChild<QLineEdit*>(names[i])->setText(values[i]);
}

class BootTest : public ShellTest {
protected:
    // Starts with an active project "P", as after a new configuration.
    void start_with_project() {
        fs::create_directories(app / "PROJECTS" / "P");
        test::write_text(
            app / "Corvane.xml",
            "<Conf_Settings><lastproj><projectname>P</projectname></lastproj></Conf_Settings>");
        start();
    }
    // Puts a shell script where the configurator looks for the updater.
    // Puts the scripted stand-in in the updater's place, following script (see the helper).
    void updater_script(const std::string& script) {
        const fs::path updater = app / core::updater_file_name;
        fs::copy_file(CORVANE_SCRIPTED_UPDATER, updater, fs::copy_options::overwrite_existing);
        test::write_text(app / "updater_script.txt", script);
    }
    // Opens the update dialog, lets act work in it, then closes it with Cancel.
    void in_update_dialog(std::function<void(QDialog*)> act) {
        when_modal([act = std::move(act)](QDialog* d) {
            act(d);
            d->findChild<QPushButton*>("Btn_Cancel")->click();
        });
        click("Btn_CreateBin");
    }
};

TEST_F(BootTest, NewProjectToAnAcceptedUpdateJobOverLoopback) {
    platform::IcmpEchoClient real_echo;
    ui::EventLoopClock real_clock;
    core::PingCheck probe;
    probe.Send_Ping(real_echo, real_clock, "127.0.0.1");
    if (probe.error == core::EchoError::unavailable)
        GTEST_SKIP() << "this computer allows no way to send echo requests: "
                     << real_echo.error_text();
    echo_client = &real_echo;
    shell_clock = &real_clock;
    // The configurator's folder as installed: the updater beside it, the firmware in MASTER.
    fs::copy_file(CORVANE_UPDATER_PATH, app / core::updater_file_name);
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");
    start();

    when_modal([](QDialog* d) {
        d->findChild<QLineEdit*>("E_New_Proj")->setText("Hall 3");
        d->findChild<QPushButton*>("Btn_OK")->click();
    });
    click("Btn_New");
    ASSERT_TRUE(main->state().project_active());

    EXPECT_EQ(main->button("Btn_CreateBin")->text(), "Update Device UDP");
    in_update_dialog([](QDialog* d) {
        set_boxes(d, {"127", "0", "0", "1"});
        d->findChild<QPushButton*>("Btn_Update")->click();
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open after the update";
    });
    std::cout << "  echo requests went through the "
              << platform::IcmpEchoClient::method_name(real_echo.method()) << "\n";
    EXPECT_TRUE(prompter.shown.empty());

    const std::string job = test::read_text(app / "Ethernet_Update.xml");
    EXPECT_NE(job.find("<IP_Address_Dev>127.0.0.1</IP_Address_Dev>"), std::string::npos);
    EXPECT_NE(job.find(core::utf8_from_path(app / "PROJECTS" / "Hall 3" / "bin" / "bank3.bin")),
              std::string::npos);
    // The stand-in ran from the configurator's folder and accepted the job.
    const std::string log = test::read_text(app / "Ethernet_Update.log");
    EXPECT_NE(log.find("Job accepted: 4 operations."), std::string::npos) << log;

    EXPECT_EQ(main->state().Last_IP_Address, "127.0.0.1");
    main->close();
    EXPECT_EQ(core::read_settings(app / "Corvane.xml").Last_IP_Address, "127.0.0.1");

    // What was handed over is kept, with the updater's verdict.
    const fs::path project = app / "PROJECTS" / "Hall 3";
    ASSERT_EQ(core::flash_history(project).size(), 1u);
    const fs::path copy = *core::last_flash(project);
    EXPECT_EQ(test::read_bytes(copy / "bin" / "bank1.bin"),
              test::read_bytes(project / "bin" / "bank1.bin"));
    EXPECT_EQ(test::read_text(copy / core::flash_result_file_name),
              "outcome: ended\nexit code: 0\n");
}

TEST_F(BootTest, FailedCompileOpensNoDialogAndKeepsNoCopy) {
    fs::create_directories(app / "PROJECTS" / "P");
    test::write_text(app / "PROJECTS" / "P" / "ParGen.xml", "<Par_Gen>");
    start_with_project();
    // The click returns at once: the update dialog, which would wait for input, never opens.
    click("Btn_CreateBin");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, 'E');
    EXPECT_FALSE(fs::exists(app / "PROJECTS" / "P" / "history"));
}

TEST_F(BootTest, FailedCheckShowsWhyAndRemembersNothing) {
    start_with_project();
    struct Case {
        QStringList address;
        bool answers;
        core::EchoError host_error;
        ScriptedPrompter::Shown expected;
    };
    const Case cases[] = {
        {{"192", "168", "2", "99"}, false, core::EchoError::none, {'W', "Device Not Found!"}},
        {{"300", "1", "1", "1"},
         true,
         core::EchoError::unresolved,
         {'E', "Error!!! Check the Ip Address"}},
    };
    for (const Case& c : cases) {
        prompter.shown.clear();
        echo.answer_rest = c.answers;
        echo.host_error = c.host_error;
        bool busy_during_check = false;
        echo.on_send = [&] {
            busy_during_check = QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        };
        in_update_dialog([&](QDialog* d) {
            set_boxes(d, c.address);
            d->findChild<QComboBox*>("CB_Update_Options")->setCurrentIndex(2);
            d->findChild<QPushButton*>("Btn_Update")->click();
        });
        EXPECT_EQ(prompter.shown, std::vector<ScriptedPrompter::Shown>{c.expected});
        EXPECT_EQ(echo.hosts.back(), c.address.join('.').toStdString());
        // Requests go out only once the address resolves.
        EXPECT_EQ(busy_during_check, c.host_error == core::EchoError::none)
            << "a busy cursor during the check";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(fs::exists(app / "Ethernet_Update.xml"));
        EXPECT_EQ(main->state().Update_Option, 0);
    }
    main->close();
    EXPECT_EQ(core::read_settings(app / "Corvane.xml").Last_IP_Address, "192.168.2.205");
}

TEST_F(BootTest, InputDuringTheUpdaterRunIsDiscarded) {
    // An updater that takes a while and counts its runs in a file beside itself.
    updater_script("count runs.txt\nsleep 1000\n");
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");
    ui::EventLoopClock real_clock;
    shell_clock = &real_clock;
    start_with_project();

    int clicks = 0;
    QTimer clicker;
    in_update_dialog([&](QDialog* d) {
        set_boxes(d, {"127", "0", "0", "1"});
        auto* execute = d->findChild<QPushButton*>("Btn_Update");
        // During the run the installer clicks Execute twice more, then Cancel.
        QObject::connect(&clicker, &QTimer::timeout, [&, d, execute] {
            auto* notice = main->findChild<QDialog*>("ProgramWaitNotice");
            if (!notice || !notice->isVisible() || clicks == 3) return;
            ++clicks;
            QTest::mouseClick(clicks < 3 ? execute : d->findChild<QPushButton*>("Btn_Cancel"),
                              Qt::LeftButton);
        });
        clicker.start(100);
        execute->click();
        clicker.stop();
        EXPECT_TRUE(d->isVisible()) << "a Cancel clicked during the run is not acted on";
    });
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(test::read_text(app / "runs.txt"), "run\n");
    EXPECT_TRUE(prompter.shown.empty());
}

QString shown_text(QDialog* d, const char* name) {
    return d->findChild<QTextEdit*>(name)->toPlainText();
}

TEST_F(BootTest, TheOutcomeIsShownInTheDialogsOwnWords) {
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");
    start_with_project();
    const fs::path project = app / "PROJECTS" / "P";
    const fs::path pid_file = app / "pid";
    struct Case {
        const char* name;
        std::string script; // empty: there is no updater
        std::string result;
        bool copy_made;
        QString output; // the lines shown
    };
    const Case cases[] = {
        {"done", "out Job accepted: 4 operations.\n",
         "Update done: the updater ended without error.", true, "Job accepted: 4 operations."},
        {"refused",
         "out step 1\nout step 2\nout step 3\nout step 4\nout step 5\n"
         "err <b>Refused</b>: bank2.bin does not fit\nexit 1\n",
         "The updater refused the update (exit code 1).", true,
         "step 2\nstep 3\nstep 4\nstep 5\n<b>Refused</b>: bank2.bin does not fit"},
        {"failed without a word", "exit 7\n", "The updater failed (exit code 7).", true, ""},
        {"still running after the wait",
         "out started\nstay " + core::utf8_from_path(pid_file) + "\n",
         "The updater is still running after 150 s. The configurator no longer waits for it, "
         "and its result is not known.",
         true, "started"},
        {"not started", "",
         "The updater could not be started: " + core::utf8_from_path(app / core::updater_file_name),
         false, ""},
    };
    // The updater that outlived the wait goes on by itself; it is stopped before the next case
    // takes its place (Windows keeps a running program's file).
    const auto stop_the_one_left_running = [&] {
        const auto pid_written = [&] {
            return fs::exists(pid_file) && test::read_text(pid_file).ends_with('\n');
        };
        for (int i = 0; i < 1000 && !pid_written(); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(pid_written());
        test::kill_process(std::stol(test::read_text(pid_file)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(app / core::updater_file_name);
        if (!c.script.empty()) updater_script(c.script);
        in_update_dialog([&](QDialog* d) {
            EXPECT_FALSE(d->findChild<QWidget*>("P_Result")->isVisible())
                << "a new showing has no outcome yet";
            set_boxes(d, {"127", "0", "0", "1"});
            auto* execute = d->findChild<QPushButton*>("Btn_Update");
            QTest::mouseClick(execute, Qt::LeftButton);

            EXPECT_TRUE(d->findChild<QWidget*>("P_Result")->isVisible());
            EXPECT_GT(d->height(), 230) << "the dialog grows to show the outcome";
            EXPECT_TRUE(execute->isEnabled());
            EXPECT_EQ(shown_text(d, "L_Result").toStdString(), c.result);
            // Each text takes the room of its lines at the dialog's width, no more.
            auto* result = d->findChild<QTextEdit*>("L_Result");
            EXPECT_LT(result->height(), 2 * result->fontMetrics().lineSpacing() + 2);
            EXPECT_EQ(d->findChild<QWidget*>("P_Button")->geometry().bottom(), d->height() - 1);
            const std::string history =
                c.copy_made
                    ? "Flash history copy: " + core::utf8_from_path(*core::last_flash(project))
                    : "No flash history copy was made: the updater did not start, so "
                      "nothing was handed over.";
            EXPECT_EQ(shown_text(d, "L_History").toStdString(), history);
            // The output is shown as the updater wrote it, markup and all, never interpreted.
            const bool output = !c.output.isEmpty();
            EXPECT_EQ(d->findChild<QTextEdit*>("L_Output")->isVisible(), output);
            EXPECT_EQ(d->findChild<QLabel*>("L_Output_Caption")->isVisible(), output);
            if (output) {
                EXPECT_EQ(shown_text(d, "L_Output"), c.output);
                EXPECT_EQ(d->findChild<QLabel*>("L_Output_Caption")->text(),
                          "Last lines of the updater's output:");
            }
        });
        if (c.script.find("stay ") != std::string::npos) stop_the_one_left_running();
    }
    EXPECT_TRUE(prompter.shown.empty());
}

// However fast the installer clicks or presses keys, one click runs the updater once: what
// arrives before the outcome has been shown for a moment is dropped, also input that queued up
// while the program was busy and would otherwise be delivered once the run is over.
TEST_F(BootTest, ExecuteRunsTheUpdaterOncePerDeliberateClick) {
    updater_script("count runs.txt\nout Job accepted.\n");
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");

    using Send = std::function<void(QPushButton*)>;
    struct Input {
        std::int64_t at; // ms after the first click
        Send send;
    };
    std::vector<Input> pending;
    std::int64_t first_at = 0;
    bool process_events = true;
    QPushButton* execute = nullptr;
    const auto send_due = [&](std::int64_t now) {
        while (!pending.empty() && pending.front().at <= now - first_at) {
            const Send send = pending.front().send;
            pending.erase(pending.begin());
            send(execute);
        }
    };
    // The dialog's waits pass on this clock, 10 ms a pause, and the installer's further input
    // comes at its time. The updater is a quick one: its run takes no time on this clock (up to
    // a limit, should it hang), so the further input comes once its outcome is shown. Without
    // event processing, nothing posted meanwhile is delivered until the run is over.
    ManualClock input_clock;
    int frozen_pauses = 0;
    input_clock.on_pause = [&] {
        if (main->findChild<QDialog*>("ProgramWaitNotice") && ++frozen_pauses < 100000)
            input_clock.now -= 10;
        if (process_events) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        send_due(input_clock.now);
    };
    shell_clock = &input_clock;
    start_with_project();

    const Send click = [](QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); };
    const Send second_of_double = [](QPushButton* b) {
        QTest::mouseDClick(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
    };
    const Send space = [](QPushButton* b) { QTest::keyClick(b, Qt::Key_Space); };
    const Send queued_click = [](QPushButton* b) {
        const QPointF at = b->rect().center();
        const QPointF global = b->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                b, new QMouseEvent(type, at, global, Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                   Qt::NoModifier));
    };
    struct Case {
        const char* name;
        bool process_events;
        Send first;
        std::vector<Input> more;
    };
    const Case cases[] = {
        {"a double click, 40 ms apart", true, click, {{40, second_of_double}}},
        {"three clicks, 120 ms apart", true, click, {{120, click}, {240, click}}},
        {"Space pressed three times", true, space, {{100, space}, {200, space}}},
        {"clicks queued while the program was busy",
         false,
         click,
         {{40, queued_click}, {120, queued_click}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(app / "runs.txt");
        in_update_dialog([&](QDialog* d) {
            set_boxes(d, {"127", "0", "0", "1"});
            execute = d->findChild<QPushButton*>("Btn_Update");
            execute->setFocus();
            pending = c.more;
            process_events = c.process_events;
            first_at = input_clock.now;
            c.first(execute);
            // Whatever input the run did not take in comes now, and the event loop delivers
            // what was queued.
            send_due(std::numeric_limits<std::int64_t>::max());
            QApplication::processEvents();
            EXPECT_EQ(test::read_text(app / "runs.txt"), "run\n");
            EXPECT_TRUE(d->findChild<QWidget*>("P_Result")->isVisible());
            EXPECT_EQ(shown_text(d, "L_Result"), "Update done: the updater ended without error.");

            // Once the outcome is there, a new click is a new run.
            ASSERT_TRUE(execute->isEnabled());
            EXPECT_EQ(d->focusWidget(), execute) << "the focus stays on Execute";
            click(execute);
            QApplication::processEvents();
            EXPECT_EQ(test::read_text(app / "runs.txt"), "run\nrun\n");
        });
    }
    EXPECT_TRUE(prompter.shown.empty());
}

// Input is dropped while an update runs, but a message shown meanwhile is answered as usual.
TEST(UpdateDialog, AMessageDuringTheRunTakesTheInstallersAnswer) {
    core::TextTable texts;
    texts.Build_Text_Table();
    ManualClock clock;
    FakeEchoClient echo{clock};
    echo.answer_rest = false; // the device is not found
    ui::MessageBoxPrompter boxes;
    ui::TFBoot dialog(texts, &echo, clock, boxes, {}, {}, nullptr);
    dialog.show();
    QString message;
    bool answered = false;
    ShellTest::when_modal([&](QDialog* box) {
        message = qobject_cast<QMessageBox*>(box)->text();
        QTest::mouseClick(box->findChild<QAbstractButton*>(), Qt::LeftButton);
        answered = !box->isVisible();
        if (!answered) box->done(0);
    });
    auto* execute = dialog.findChild<QPushButton*>("Btn_Update");
    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_EQ(message, "Device Not Found!");
    EXPECT_TRUE(answered) << "the click on OK reached the message";
    EXPECT_TRUE(execute->isEnabled());
    EXPECT_FALSE(dialog.findChild<QWidget*>("P_Result")->isVisible());
}

TEST_F(BootTest, ShowsTheRememberedChoicesAndTakesDotsAsBoxSteps) {
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");
    start_with_project();
    // No updater beside the executable: it cannot start, which the dialog does not report.
    in_update_dialog([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Update Device by Ethernet (UDP)");
        EXPECT_EQ(d->size(), QSize(449, 230));
        EXPECT_EQ(boxes(d), (QStringList{"192", "168", "2", "205"}));
        auto* options = d->findChild<QComboBox*>("CB_Update_Options");
        EXPECT_EQ(options->count(), 3);
        EXPECT_EQ(options->currentText(), "Firmware + Configuration");
        EXPECT_TRUE(d->findChild<QCheckBox*>("CB_Update_Option_Read_Back")->isChecked());

        // Typing an address with its dots fills the four boxes; a dot is never entered.
        EXPECT_EQ(d->focusWidget(), d->findChild<QLineEdit*>("E_IP1"));
        for (const char c : std::string("10.1.20.7."))
            QTest::keyClick(d->focusWidget(), c);
        EXPECT_EQ(boxes(d), (QStringList{"10", "1", "20", "7"}));

        options->setCurrentIndex(1);
        d->findChild<QCheckBox*>("CB_Update_Option_Read_Back")->setChecked(false);
        d->findChild<QPushButton*>("Btn_Update")->click();
    });
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(main->state().Last_IP_Address, "10.1.20.7");
    EXPECT_NE(test::read_text(app / "Ethernet_Update.xml").find("<Ope_Read_Back>0</Ope_Read_Back>"),
              std::string::npos);

    // The next opening shows the last choices; an address of three parts leaves the boxes.
    main->state().Last_IP_Address = "10.0.0";
    in_update_dialog([](QDialog* d) {
        EXPECT_EQ(boxes(d), (QStringList{"10", "1", "20", "7"}));
        EXPECT_EQ(d->findChild<QComboBox*>("CB_Update_Options")->currentText(), "Firmware");
        EXPECT_FALSE(d->findChild<QCheckBox*>("CB_Update_Option_Read_Back")->isChecked());
    });
}

} // namespace
} // namespace corvane::test
