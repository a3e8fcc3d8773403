// The update dialog: from a new project to a started updater, and the dialog's own rules.

#include "process_control.h"
#include "scripted_broker_monitor.h"
#include "shell_fixture.h"

#include "core/common/path_util.h"
#include "core/shell/settings.h"
#include "core/update/flash_history.h"
#include "core/update/update_job.h"
#include "platform/icmp_echo_client.h"
#include "ui/common/event_loop_clock.h"
#include "ui/common/message_prompter.h"
#include "ui/monitor/monitor_window.h"
#include "ui/update/boot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <atomic>
#include <chrono>
#include <thread>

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

// Lets Qt work until done() holds; false if it never does. The bound only keeps a broken test
// from hanging.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 6000 && !done(); ++i)
        QTest::qWait(10);
    return done();
}

QString shown_text(QDialog* d, const char* name) {
    return d->findChild<QTextEdit*>(name)->toPlainText();
}

// Calls painted each time the widget is painted.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> painted) : painted_(std::move(painted)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_();
        return false;
    }

private:
    std::function<void()> painted_;
};

bool update_running(QDialog* d) {
    return dynamic_cast<ui::TFBoot&>(*d).update_running();
}

// The updater runs on while the dialog goes on: waits until its outcome is shown.
bool outcome_shown(QDialog* d) {
    return eventually([d] { return d->findChild<QWidget*>("P_Result")->isVisible(); });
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
    // Opens the update dialog, lets act work in it, then closes it with Cancel once a run it
    // started is over.
    void in_update_dialog(std::function<void(QDialog*)> act) {
        when_modal([act = std::move(act)](QDialog* d) {
            act(d);
            EXPECT_TRUE(eventually([d] { return !update_running(d); }));
            d->findChild<QPushButton*>("Btn_Cancel")->click();
        });
        click("Btn_CreateBin");
    }
    // Once the outcome is shown, Execute stays off for a moment on the dialog's clock; lets it
    // pass, and says whether Execute came back.
    bool after_the_moment(QDialog* d) {
        if (auto* manual = dynamic_cast<ManualClock*>(shell_clock))
            manual->now += core::rerun_guard_ms;
        auto* execute = d->findChild<QPushButton*>("Btn_Update");
        return eventually([execute] { return execute->isEnabled(); });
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
        EXPECT_TRUE(outcome_shown(d));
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
    // An updater that counts its runs in a file beside itself and ends when the test says.
    updater_script("count runs.txt\nawait go\n");
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");
    ui::EventLoopClock real_clock;
    shell_clock = &real_clock;
    start_with_project();

    in_update_dialog([&](QDialog* d) {
        set_boxes(d, {"127", "0", "0", "1"});
        auto* execute = d->findChild<QPushButton*>("Btn_Update");
        auto* wait = d->findChild<QLabel*>("L_Wait");
        // What the installer sees of the wait, as it is painted.
        QStringList painted;
        PaintWatch watch(wait, [&] { painted << wait->text(); });
        QTest::mouseClick(execute, Qt::LeftButton);

        // The dialog goes on while the updater runs, and shows how long it has waited.
        ASSERT_TRUE(eventually([&] { return fs::exists(app / "runs.txt"); }));
        EXPECT_TRUE(update_running(d));
        EXPECT_TRUE(wait->isVisible());
        EXPECT_FALSE(d->findChild<QWidget*>("P_Result")->isVisible());
        const QString one_second = "Waiting for the external program to end: 1 s";
        EXPECT_TRUE(eventually([&] { return painted.contains(one_second); }))
            << painted.join(" | ").toStdString();

        // Meanwhile the installer clicks Execute, double-clicks it and presses Space on it,
        // presses Escape, clicks Cancel and the close box, and closes the main window.
        QTest::mouseClick(execute, Qt::LeftButton);
        QTest::mouseDClick(execute, Qt::LeftButton);
        QTest::keyClick(execute, Qt::Key_Space);
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::mouseClick(d->findChild<QPushButton*>("Btn_Cancel"), Qt::LeftButton);
        d->close();
        main->close();
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible()) << "the dialog stays while the updater runs";
        EXPECT_TRUE(main->isVisible()) << "the configurator stays while the updater runs";
        EXPECT_TRUE(update_running(d));

        test::write_text(app / "go", "");
        ASSERT_TRUE(outcome_shown(d));
        EXPECT_FALSE(wait->isVisible());
        EXPECT_EQ(shown_text(d, "L_Result"), "Update done: the updater ended without error.");
        ASSERT_TRUE(after_the_moment(d));
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible()) << "nothing done during the run is acted on after it";
    });
    EXPECT_EQ(test::read_text(app / "runs.txt"), "run\n");
    EXPECT_TRUE(prompter.shown.empty());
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

            ASSERT_TRUE(outcome_shown(d));
            EXPECT_GT(d->height(), 230) << "the dialog grows to show the outcome";
            EXPECT_TRUE(after_the_moment(d));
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

// However fast the installer clicks or presses keys, one click runs the updater once: input
// that comes during the check, during the run or before the outcome has been shown for a moment
// never starts a second run, nor does input that queued up while the program was busy and is
// delivered later.
TEST_F(BootTest, ExecuteRunsTheUpdaterOncePerDeliberateClick) {
    // The updater counts its runs and ends once the test lets it.
    updater_script("count runs.txt\nawait go\nout Job accepted.\n");
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");

    // The check's pauses let Qt process its events unless the case holds them back, as a busy
    // program would; the wait for the updater takes real time, and the moment after the outcome
    // passes only when the test moves the clock.
    bool process_events = true;
    ManualClock input_clock{0, [&, interface = std::this_thread::get_id()] {
                                if (std::this_thread::get_id() != interface)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                else if (process_events)
                                    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                            }};
    shell_clock = &input_clock;
    start_with_project();

    using Send = std::function<void(QPushButton*)>;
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
    enum class When { check, run, outcome };
    struct Case {
        const char* name;
        When when; // when the further input comes
        bool process_events;
        Send first;
        std::vector<Send> more;
    };
    const Case cases[] = {
        {"a double click, its second click during the check",
         When::check,
         true,
         click,
         {second_of_double}},
        {"clicks queued while the check held the program",
         When::check,
         false,
         click,
         {queued_click, queued_click}},
        {"three clicks during the run", When::run, true, click, {click, click}},
        {"Space pressed three times during the run", When::run, true, space, {space, space}},
        {"clicks queued during the run", When::run, true, click, {queued_click, queued_click}},
        {"a triple click, its rest once the outcome is shown",
         When::outcome,
         true,
         click,
         {second_of_double, click}},
        {"Space pressed again once the outcome is shown", When::outcome, true, space, {space}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(app / "runs.txt");
        fs::remove(app / "go");
        in_update_dialog([&](QDialog* d) {
            set_boxes(d, {"127", "0", "0", "1"});
            auto* execute = d->findChild<QPushButton*>("Btn_Update");
            execute->setFocus();
            const auto send_more = [&](When now) {
                if (c.when != now) return;
                for (const Send& send : c.more)
                    send(execute);
                if (process_events) QApplication::processEvents();
            };
            process_events = c.process_events;
            echo.on_send = [&] { send_more(When::check); };
            c.first(execute);
            echo.on_send = {};
            process_events = true;
            send_more(When::run);
            test::write_text(app / "go", "");
            ASSERT_TRUE(outcome_shown(d));
            send_more(When::outcome);
            EXPECT_FALSE(execute->isEnabled()) << "Execute stays off a moment after the outcome";
            ASSERT_TRUE(after_the_moment(d));
            // Whatever was queued is delivered now.
            QApplication::processEvents();
            EXPECT_EQ(test::read_text(app / "runs.txt"), "run\n");
            EXPECT_EQ(shown_text(d, "L_Result"), "Update done: the updater ended without error.");

            // Once the outcome is there, a new click is a new run.
            EXPECT_EQ(d->focusWidget(), execute) << "the focus stays on Execute";
            click(execute);
            ASSERT_TRUE(outcome_shown(d));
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

// A program that never ends, and says when the wait has let go of it.
class EndlessStarter : public core::ProgramStarter {
public:
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};

    std::unique_ptr<core::RunningProgram> start(const fs::path&, const std::vector<std::string>&,
                                                bool) override {
        started = true;
        return std::make_unique<Program>(released);
    }

private:
    class Program : public core::RunningProgram {
    public:
        explicit Program(std::atomic<bool>& released) : released_(released) {}
        ~Program() override { released_ = true; }
        bool has_ended() override { return false; }

    private:
        std::atomic<bool>& released_;
    };
};

// The configurator may be closed from outside (the session ends) while the updater runs: the
// dialog then goes without waiting any longer, and the hand-over is kept in the flash history.
TEST(UpdateDialog, ClosingTheProgramDuringARunIsSafe) {
    core::TextTable texts;
    texts.Build_Text_Table();
    TempDir app;
    const core::UpdatePaths paths{app / "MASTER", app / "P", app.path(), app / "updater"};
    test::write_text(paths.master / core::firmware_file_name, "firmware");
    for (const char* bank : {"bank1.bin", "bank2.bin", "bank3.bin"})
        test::write_text(paths.project / "bin" / bank, "bank");
    // The wait's pauses take real time, so it is surely under way when the dialog goes.
    ManualClock clock{0, [interface = std::this_thread::get_id()] {
                          if (std::this_thread::get_id() != interface)
                              std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }};
    FakeEchoClient echo{clock};
    ScriptedPrompter prompter;
    EndlessStarter starter;
    auto dialog = std::make_unique<ui::TFBoot>(
        texts, &echo, clock, prompter,
        [&](const fs::path& program, const std::vector<std::string>& arguments, bool hidden) {
            return std::make_unique<core::ProgramWait>(starter, clock, program, arguments, hidden);
        },
        core::BootModel::Remember{}, nullptr);
    dialog->set_inputs({{"127.0.0.1", 0, true}, paths});
    dialog->show();
    QTest::mouseClick(dialog->findChild<QPushButton*>("Btn_Update"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return starter.started.load(); }));
    EXPECT_TRUE(dialog->update_running());
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays while the updater runs";

    dialog.reset();
    EXPECT_TRUE(starter.released) << "the wait let go of the program";
    EXPECT_TRUE(prompter.shown.empty());
    const auto copy = core::last_flash(paths.project);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(test::read_text(*copy / core::flash_result_file_name),
              "outcome: still running\nexit code: none\n");
}

// Once an update's outcome is shown, the monitor is the next step: Monitor comes on, a line
// offers it and Enter presses it. Before a run, or for a project that cannot be watched, it
// stays off with the reason as its hint.
TEST_F(BootTest, MonitorIsOfferedOnceTheOutcomeIsShown) {
    test::write_text(app / "MASTER" / "Sim30512.sim", "firmware");
    const fs::path project = app / "PROJECTS" / "P";
    test::write_text(project / "ParGen.xml",
                     "<Par_Gen><MQTT_Server_URL>broker.plant</MQTT_Server_URL></Par_Gen>");
    const auto topics = [&](const char* rows) {
        test::write_text(project / "MQTT_Set_Topic.xml",
                         std::string("<MQTT_Set_Topic><MQTT_Publish>") + rows +
                             "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    };
    updater_script("out Job accepted.\n");
    start_with_project();
    ui::TFMonitor* monitor = nullptr;
    for (QDialog* d : main->findChildren<QDialog*>())
        if (auto* m = dynamic_cast<ui::TFMonitor*>(d)) monitor = m;
    ASSERT_NE(monitor, nullptr);
    auto client = std::make_shared<ScriptedBrokerMonitor>();
    monitor->set_broker_monitor([client] { return client; });

    struct Case {
        const char* name;
        const char* rows;
        std::string hint_after; // the hint once the outcome is shown
    };
    const Case cases[] = {
        {"no publish rows", "",
         "The project publishes nothing: the MQTT topics have no publish rows"},
        {"a publish row",
         "<row Topic=\"plant/level\" Retained=\"N\" QoS=\"0\" OnChange=\"Y\" OnCMD=\"N\" "
         "OnTimer=\"N\" Time=\"\" Channel=\"12\" Mnemonic=\"Level\"/>",
         "Watch what the converter publishes against the publish topics of the project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        topics(c.rows);
        const bool offered = c.hint_after.starts_with("Watch");
        bool watched = false;
        in_update_dialog([&](QDialog* d) {
            auto* button = d->findChild<QPushButton*>("Btn_Monitor");
            auto* next = d->findChild<QLabel*>("L_Next");
            EXPECT_EQ(button->text(), "Monitor");
            EXPECT_FALSE(button->isEnabled()) << "no update has run in this showing";
            EXPECT_FALSE(next->isVisible());
            set_boxes(d, {"127", "0", "0", "1"});
            d->findChild<QPushButton*>("Btn_Update")->click();
            ASSERT_TRUE(outcome_shown(d));
            EXPECT_EQ(button->isEnabled(), offered);
            EXPECT_EQ(button->toolTip().toStdString(), c.hint_after);
            EXPECT_EQ(button->isDefault(), offered);
            EXPECT_EQ(next->isVisible(), offered);
            if (!offered) return;
            EXPECT_EQ(next->text(), "Next: watch what the converter publishes");
            EXPECT_LT(next->geometry().bottom(), d->findChild<QWidget*>("P_Button")->y())
                << "the line stands between the outcome and the buttons";
            when_modal([&](QDialog* m) {
                EXPECT_EQ(m, monitor);
                watched = eventually(
                    [&] { return monitor->status_text().contains("Listening as client"); });
                EXPECT_EQ(m->findChild<QTableView*>("TV_Rows")->model()->rowCount(), 1);
                m->reject();
            });
            QTest::keyClick(d, Qt::Key_Return);
        });
        EXPECT_EQ(watched, offered);
    }
    EXPECT_EQ(client->request().topics, std::vector<std::string>{"plant/level"});
    EXPECT_TRUE(prompter.shown.empty());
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
        EXPECT_TRUE(outcome_shown(d));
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
