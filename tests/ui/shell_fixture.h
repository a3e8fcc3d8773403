#pragma once

#include "fake_echo_client.h"
#include "manual_clock.h"
#include "scripted_prompter.h"
#include "test_project.h"

#include "platform/process_starter.h"
#include "ui/shell/main_window.h"
#include "ui/shell/windows.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace corvane::test {

// A version check that answers from the test: at once, or when the test calls answer().
class FakeVersionCheck : public core::VersionCheck {
public:
    bool newer = false;
    bool defer = false;
    int calls = 0;
    std::vector<std::function<void(bool)>> pending;
    void Check_Version(std::function<void(bool)> done) override {
        ++calls;
        if (defer)
            pending.push_back(std::move(done));
        else
            done(newer);
    }
    void answer(bool is_newer) {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(is_newer);
    }
};

// The configurator's windows over a temporary application folder, with a scripted prompter.
class ShellTest : public ::testing::Test {
public:
    // Runs act on the next modal dialog once it is shown; exec() then returns as act leaves it.
    // With a name, on the next one of that object name: a dialog opened from a modal one may
    // become the active modal widget a moment after it is shown (as under Wine).
    static void when_modal(std::function<void(QDialog*)> act, QString name = {}) {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), name] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            if (!name.isEmpty() && dialog->objectName() != name) return;
            timer->stop();
            timer->deleteLater();
            act(dialog);
        });
        timer->start();
    }

protected:
    TempDir app;
    ScriptedPrompter prompter;
    platform::SystemProgramStarter starter;
    // The program launcher's clock runs a second ahead on every pause, so a 150 s wait passes in
    // a moment. On the test's own thread the windows process their events in each pause; on the
    // thread that waits for a program, a pause also takes 10 ms, so a program that ends at once
    // is seen to end long before 150 s have passed on this clock.
    ManualClock clock{1000, [interface = std::this_thread::get_id()] {
                          if (std::this_thread::get_id() == interface)
                              QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                          else
                              std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }};
    FakeVersionCheck version_check;
    FakeEchoClient echo{clock};
    // What start() hands the windows; a test may point them at real ones first.
    core::EchoClient* echo_client = &echo;
    core::Clock* shell_clock = &clock;
    std::vector<std::string> opened_urls;
    std::unique_ptr<ui::TFCorvaneFirmWare> main;
    // start() as the program starts: the other windows are made once the main window is up.
    bool windows_after_show = false;
    // The folders of the run; unset: the portable layout in the temporary folder.
    std::optional<core::AppFolders> folders;

    void start() {
        ui::ShellServices s;
        s.prompter = &prompter;
        s.starter = &starter;
        s.clock = shell_clock;
        s.echo_client = echo_client;
        s.version_check = &version_check;
        s.open_url = [this](const std::string& url) {
            opened_urls.push_back(url);
            return true;
        };
        s.web_host = "www.maker.test";
        main = std::make_unique<ui::TFCorvaneFirmWare>(
            folders ? *folders : core::portable_folders(app.path()), s);
        if (windows_after_show) {
            ui::show_and_create_windows(*main);
        } else {
            ui::create_windows(*main);
            main->show();
        }
    }

    void click(const char* button) { main->button(button)->click(); }

    std::vector<ScriptedPrompter::Shown> errors(std::initializer_list<int> texts) const {
        std::vector<ScriptedPrompter::Shown> out;
        for (const int t : texts)
            out.push_back({'E', main->state().text(t)});
        return out;
    }
};

} // namespace corvane::test
