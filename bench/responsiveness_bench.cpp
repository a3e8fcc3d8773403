// How long the configurator's windows stop answering, action by action, on the maximal project
// (100 topics, 64 devices, 256 rules, 250 functions).
//
//   corvane_responsiveness_bench [runs]        (default 5)
//
// Each run is a fresh copy of this program: it starts the configurator over a temporary
// application folder and drives the real windows through an installer's session, one action
// after the other. A timer beats every millisecond; the longest gap between two of its beats
// while an action runs (and for 100 ms after, so the repaints it causes count) is the longest
// moment the windows did not answer. The parent prints, per action, the median and the worst
// longest gap of the runs and the median total time, as lines the bench script turns into a
// table:
//
//   RESULT responsiveness <median gap ms> <worst gap ms> <median total ms> <action>
//
// The update runs against a stand-in updater that takes 3 s, over an echo request to
// 127.0.0.1, and once more against a device that never answers (the echo client silenced);
// the broker test against a listener on 127.0.0.1 that never answers. Without a
// display the runs use Qt's offscreen platform.

#include "bench_util.h"
#include "maximal_project.h"

#include "core/common/file_io.h"
#include "core/mqtt/mqtt_topics.h"
#include "core/shell/app_state.h"
#include "core/update/update_job.h"
#include "platform/icmp_echo_client.h"
#include "platform/process_starter.h"
#include "ui/common/click_label.h"
#include "ui/common/event_loop_clock.h"
#include "ui/common/grid_view.h"
#include "ui/commsettings/pargen_window.h"
#include "ui/dali/dali_access.h"
#include "ui/mqtt/mqtt_set_topic.h"
#include "ui/shell/main_window.h"
#include "ui/shell/new_project.h"
#include "ui/shell/open_conf.h"
#include "ui/shell/soft_options.h"
#include "ui/shell/windows.h"
#include "ui/update/boot.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using Clock = std::chrono::steady_clock;
using bench::median;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Answers every question with yes, at once, so a run needs no hand; what it was asked goes to
// the error output, where a message nobody expected shows.
class AnsweringPrompter : public core::Prompter {
public:
    void error(std::string_view text) override { say("error", text); }
    void warning(std::string_view text) override { say("warning", text); }
    void info(std::string_view text) override { say("told", text); }
    bool ask(std::string_view text) override {
        say("asked", text);
        return true;
    }
    bool ask_default_no(std::string_view text) override {
        say("asked", text);
        return true;
    }

private:
    static void say(const char* kind, std::string_view text) {
        std::fprintf(stderr, "  (%s: %.*s)\n", kind, static_cast<int>(text.size()), text.data());
    }
};

// A broker that takes the connection and never says a word: the kernel completes the TCP
// handshake on the listening socket, and nothing ever reads or answers.
class SilentBroker {
public:
    SilentBroker() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("silent broker");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentBroker() { close(fd_); }
    SilentBroker(const SilentBroker&) = delete;
    SilentBroker& operator=(const SilentBroker&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A session over a folder that could not be made would measure nothing: it ends the bench.
std::string read_all(const fs::path& file) {
    core::Result<std::string> text = core::read_file(file);
    if (!text) {
        std::fprintf(stderr, "%s\n", text.reason().c_str());
        std::exit(1);
    }
    return std::move(*text);
}

void write_all(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    if (const core::WriteResult written = core::write_file_atomic(file, text); !written) {
        std::fprintf(stderr, "%s\n", written.reason().c_str());
        std::exit(1);
    }
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        std::fprintf(stderr, "the maximal project has no %s\n", from.c_str());
        std::exit(1);
    }
    text.replace(at, from.size(), to);
}

// The configurator's folder as installed, with the maximal project as the one last open: the
// shipped languages, the firmware, and the stand-in updater that takes 3 s.
void make_app_folder(const fs::path& app, int broker_port) {
    const fs::path project = app / "PROJECTS" / "MAX";
    bench::write_maximal_project(project);
    const fs::path pargen = project / "ParGen.xml";
    std::string settings = read_all(pargen);
    replace_once(settings, "mqtts://broker.example.test", "mqtts://127.0.0.1");
    replace_once(settings, "<MQTT_Server_Port>8883<",
                 "<MQTT_Server_Port>" + std::to_string(broker_port) + "<");
    write_all(pargen, settings);
    write_all(app / "Corvane.xml", "<Conf_Settings><lastproj><projectname>MAX</projectname>"
                                   "</lastproj></Conf_Settings>");
    fs::create_directories(app / "LANGUAGE");
    for (const char* language : {"English.lng", "Deutsch.lng", "Italiano.lng"})
        fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "data" / "LANGUAGE" / language,
                      app / "LANGUAGE" / language);
    write_all(app / "MASTER" / core::firmware_file_name, "firmware");
    fs::copy_file(CORVANE_BENCH_UPDATER, app / core::updater_file_name);
    write_all(app / "updater_script.txt", "out updating\nsleep 3000\nexit 0\n");
}

// The echo client of the update dialog, which a step may silence: the device then never
// answers, as one that is switched off, without looking for one on the network.
class SilenceableEcho : public core::EchoClient {
public:
    explicit SilenceableEcho(core::EchoClient& real) : real_(real) {}
    bool silent = false;

    core::EchoError set_host(const std::string& host) override { return real_.set_host(host); }
    core::EchoError send(std::string_view data) override {
        return silent ? core::EchoError::none : real_.send(data);
    }
    core::EchoReply reply() override { return silent ? core::EchoReply{} : real_.reply(); }
    void stop() override { real_.stop(); }
    std::string error_text() const override { return real_.error_text(); }

private:
    core::EchoClient& real_;
};

// Notes every window that has painted since it was last asked.
class PaintWatch : public QObject {
public:
    bool painted_since(QWidget* window) {
        const bool painted = painted_.count(window) != 0;
        painted_.erase(window);
        return painted;
    }
    void forget() { painted_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            painted_.insert(static_cast<QWidget*>(watched)->window());
        return false;
    }

private:
    std::set<QWidget*> painted_;
};

// One action of the session. act runs from the event loop and may open a modal window, whose
// own loop then carries the actions that follow; done is asked at every beat until it holds.
// An action with report false prepares the next and is left out of the table.
struct Step {
    std::string name;
    std::function<void()> act;
    std::function<bool()> done;
    bool report = true;
};

struct Measured {
    std::string name;
    double longest_gap_ms = 0;
    double total_ms = 0;
};

// Runs the steps one after the other on the heartbeat and prints what it measured.
class Session : public QObject {
public:
    // The steps are made once the start-up is over, when every window exists.
    explicit Session(std::function<std::vector<Step>()> make_steps)
        : make_steps_(std::move(make_steps)) {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(1);
        connect(&beat_, &QTimer::timeout, this, [this] { on_beat(); });
    }

    // The first beat ends the start-up, timed from the process's own start.
    void start(Clock::time_point spawned) {
        current_ = -1;
        measuring_ = true;
        started_ = last_beat_ = spawned;
        longest_ = 0;
        name_ = "start-up to the main window shown";
        beat_.start();
    }

private:
    static constexpr double settle_ms = 100;
    static constexpr double step_timeout_ms = 20000;

    void on_beat() {
        const Clock::time_point now = Clock::now();
        const double gap = ms_between(last_beat_, now);
        last_beat_ = now;
        if (measuring_) {
            longest_ = std::max(longest_, gap);
            const bool finished = current_ < 0 || (acted_ && steps_[current_].done());
            if (finished) {
                measuring_ = false;
                total_ = ms_between(started_, now);
                settled_at_ = now;
            } else if (ms_between(started_, now) > step_timeout_ms) {
                std::fprintf(stderr, "action \"%s\" did not end within %.0f s\n", name_.c_str(),
                             step_timeout_ms / 1000);
                std::_Exit(1);
            }
            return;
        }
        if (waiting_to_start_) return;
        // The repaints and timers an action leaves behind still count against it.
        if (ms_between(settled_at_, now) < settle_ms) {
            if (!reported_) longest_ = std::max(longest_, gap);
            return;
        }
        if (!reported_) {
            reported_ = true;
            if (current_ < 0 || steps_[current_].report)
                std::printf("STEP\t%.3f\t%.3f\t%s\n", longest_, total_, name_.c_str());
        }
        if (make_steps_) steps_ = std::exchange(make_steps_, nullptr)();
        if (current_ + 1 >= static_cast<int>(steps_.size())) {
            beat_.stop();
            std::fflush(stdout);
            std::_Exit(0); // the windows are torn down with the process
        }
        waiting_to_start_ = true;
        QTimer::singleShot(0, this, [this] {
            waiting_to_start_ = false;
            ++current_;
            Step& step = steps_[current_];
            name_ = step.name;
            measuring_ = true;
            reported_ = false;
            acted_ = false;
            longest_ = 0;
            started_ = last_beat_ = Clock::now();
            // A modal window opened here carries on the session inside its own loop; the
            // action counts as acted as soon as the window is up.
            acted_ = true;
            step.act();
        });
    }

    std::function<std::vector<Step>()> make_steps_;
    std::vector<Step> steps_;
    QTimer beat_;
    int current_ = -1;
    std::string name_;
    bool measuring_ = false;
    bool reported_ = false;
    bool acted_ = false;
    bool waiting_to_start_ = false;
    Clock::time_point started_, last_beat_, settled_at_;
    double longest_ = 0;
    double total_ = 0;
};

QWidget* modal() {
    return QApplication::activeModalWidget();
}

template <typename T> T* child(QWidget* window, const char* name) {
    T* found = window ? window->findChild<T*>(name) : nullptr;
    if (!found) {
        std::fprintf(stderr, "no %s in the window\n", name);
        std::_Exit(1);
    }
    return found;
}

// Sends count events, one every interval_ms, and holds the number sent in sent.
void burst(int count, int interval_ms, std::shared_ptr<int> sent, std::function<void(int)> one) {
    *sent = 0;
    for (int i = 0; i < count; ++i)
        QTimer::singleShot(interval_ms * i, Qt::PreciseTimer, [i, sent, one] {
            one(i);
            ++*sent;
        });
}

void type_key(QWidget* target, QChar character) {
    const QString text(character);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

std::vector<Step> session_steps(ui::TFCorvaneFirmWare& main, PaintWatch& paints,
                                SilenceableEcho& echo) {
    std::vector<Step> steps;
    // An action that ends when its call returns, also one that opens a window and closes it.
    const auto call = [&steps](std::string name, std::function<void()> act, bool report = true) {
        auto returned = std::make_shared<bool>(false);
        steps.push_back({std::move(name),
                         [act = std::move(act), returned] {
                             *returned = false;
                             act();
                             *returned = true;
                         },
                         [returned] { return *returned; }, report});
    };
    // Opening a window: from the click until it is up and has painted.
    const auto open = [&](std::string name, const char* button, QWidget* window) {
        steps.push_back({std::move(name),
                         [&main, &paints, button] {
                             paints.forget();
                             main.button(button)->click();
                         },
                         [&paints, window] {
                             return modal() == window && window->isVisible() &&
                                    paints.painted_since(window);
                         }});
    };
    // Closing the window on top, with the button of that name, until it has gone.
    const auto close = [&](std::string name, QWidget* window, const char* button = "Btn_Cancel",
                           bool report = false) {
        steps.push_back({std::move(name),
                         [window, button] { child<QPushButton>(window, button)->click(); },
                         [window] { return !window->isVisible(); }, report});
    };
    const ui::ShellWindows& w = main.windows();

    open("opening the new-project dialog", "Btn_New", w.new_project);
    close("", w.new_project);
    open("opening the open dialog", "Btn_Open", w.open_conf);
    close("", w.open_conf);
    open("opening the options", "Btn_Opz", w.options);
    call("a language change, reaching every window", [options = w.options] {
        for (int k = 1; k <= 6; ++k) {
            auto* slot = child<ui::ClickLabel>(options, ("L_L" + std::to_string(k)).c_str());
            if (slot->text() == "Deutsch") return slot->on_click();
        }
        std::fprintf(stderr, "no Deutsch among the languages\n");
        std::_Exit(1);
    });
    close("", w.options);

    // Step 2 and its broker test.
    open("opening step 2, the communication settings", "Btn_Prm_Gen", w.pargen);
    call("broker test against a broker that never answers, click to Cancel", [pargen = w.pargen] {
        QTimer::singleShot(1000, [] { child<QPushButton>(modal(), "Btn_Close")->click(); });
        static_cast<ui::TFParGen*>(pargen)->Btn_MQTT_TestClick();
    });
    close("", w.pargen);

    // Step 3 and the template editor.
    open("opening step 3, the topics", "Btn_MQTT_Set_Topic", w.mqtt_set_topic);
    auto* topics = static_cast<ui::TFMQTT_Set_Topic*>(w.mqtt_set_topic);
    steps.push_back({"opening the template editor",
                     [topics, &paints] {
                         paints.forget();
                         topics->Show_Form_Topic(core::TopicTable::publish, 1,
                                                 core::pub_col::Template);
                     },
                     [topics, &paints] {
                         QWidget* editor = modal();
                         return editor && editor != topics && paints.painted_since(editor);
                     }});
    auto typed = std::make_shared<int>(0);
    constexpr int keys = 20;
    steps.push_back({"typing 20 characters into the template, 30 ms apart, preview live",
                     [typed] {
                         QWidget* box = child<QPlainTextEdit>(modal(), "RE_TopicTemplate");
                         box->setFocus();
                         burst(keys, 30, typed, [box](int i) {
                             type_key(box, QChar(i % 5 == 4 ? ' ' : 'a' + i % 26));
                         });
                     },
                     [typed] { return *typed == keys; }});
    steps.push_back({"", [] { child<QPushButton>(modal(), "Btn_Cancel")->click(); },
                     [topics] { return modal() == topics; }, false});
    close("OK in step 3 with 100 topics", w.mqtt_set_topic, "Btn_OK", true);

    // Step 4, the DALI window.
    open("opening step 4, the DALI window", "Btn_DALI_Access", w.dali_access);
    auto* dali = static_cast<ui::TFDALI_Access*>(w.dali_access);
    call("Select All", [dali] { child<QPushButton>(dali, "Btn_SelectAll")->click(); });
    call("Clear All", [dali] { child<QPushButton>(dali, "Btn_ClearAll")->click(); });
    call("a header menu's \"set all\" on 64 devices",
         [dali] { dali->header_menu(core::dev_col::MinMaxValue)->actions().front()->trigger(); });
    auto* tabs = child<QTabWidget>(dali, "PC_DALI");
    call("switching to the rules tab", [tabs] { tabs->setCurrentIndex(1); });
    call("switching to the functions tab", [tabs] { tabs->setCurrentIndex(2); });
    call("switching back to the devices tab", [tabs] { tabs->setCurrentIndex(0); });
    call(
        "",
        [tabs, dali] {
            tabs->setCurrentIndex(1);
            dali->view(core::Dali2Table::rules)->set_current_cell(1, 1);
            dali->Btn_CopyRowClick();
        },
        false);
    auto pasted = std::make_shared<int>(0);
    constexpr int pastes = 50;
    steps.push_back({"pasting a rule over 50 rows, one every 30 ms",
                     [dali, pasted] {
                         burst(pastes, 30, pasted, [dali](int i) {
                             dali->view(core::Dali2Table::rules)->set_current_cell(2 + i, 1);
                             dali->Btn_PasteRowClick();
                         });
                     },
                     [pasted] { return *pasted == pastes; }});
    close("OK in step 4 with every check and both files written", w.dali_access, "Btn_OK", true);

    // Step 5: the update over 127.0.0.1 with the updater that takes 3 s.
    open("opening step 5 (the bank files written), the update dialog", "Btn_CreateBin", w.boot);
    auto* boot = w.boot;
    call(
        "",
        [boot] {
            const char* names[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
            const char* values[] = {"127", "0", "0", "1"};
            for (int i = 0; i < 4; ++i)
                child<QLineEdit>(boot, names[i])->setText(values[i]);
        },
        false);
    steps.push_back({"Execute up to the updater's start",
                     [boot] { child<QPushButton>(boot, "Btn_Update")->click(); },
                     [boot] { return boot->update_running(); }});
    steps.push_back({"the wait for an updater that takes 3 s, to its outcome shown", [] {},
                     [boot] { return child<QWidget>(boot, "P_Result")->isVisible(); }});
    // Once Execute is back, a run against a device that never answers: the check's 5 s.
    steps.push_back(
        {"", [] {}, [boot] { return child<QPushButton>(boot, "Btn_Update")->isEnabled(); }, false});
    call("Execute against a device that never answers, to its message", [boot, &echo] {
        echo.silent = true;
        child<QPushButton>(boot, "Btn_Update")->click();
        echo.silent = false;
    });
    close("", boot);
    return steps;
}

int run_session(const char* spawned_ns, const fs::path& app) {
    const Clock::time_point spawned{
        std::chrono::nanoseconds(std::strtoll(spawned_ns, nullptr, 10))};
    int argc = 1;
    char name[] = "corvane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    PaintWatch paints;
    application.installEventFilter(&paints);
    AnsweringPrompter prompter;
    platform::SystemProgramStarter starter;
    platform::IcmpEchoClient icmp;
    SilenceableEcho echo(icmp);
    ui::EventLoopClock clock;
    ui::ShellServices services;
    services.prompter = &prompter;
    services.starter = &starter;
    services.clock = &clock;
    services.echo_client = &echo;
    services.web_host = "www.maker.test";
    auto* main_window = new ui::TFCorvaneFirmWare(core::portable_folders(app), services);
    ui::show_and_create_windows(*main_window);
    Session session(
        [main_window, &paints, &echo] { return session_steps(*main_window, paints, echo); });
    session.start(spawned);
    return QApplication::exec();
}

// Runs one session in a fresh process over a fresh application folder, and returns what it
// printed.
std::string run_child(const std::string& self, const SilentBroker& broker) {
    const fs::path app =
        fs::temp_directory_path() / ("corvane-responsive-" + std::to_string(getpid()));
    fs::remove_all(app);
    make_app_folder(app, broker.port());
    // Taken just before the spawn, which start-up counts from.
    const auto now = Clock::now().time_since_epoch();
    const std::string spawned =
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    bench::PipedChild child;
    if (!bench::spawn_piped(self, {"--session", spawned, app.string()}, child)) std::exit(1);
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = read(child.out, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    close(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    fs::remove_all(app);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a session failed\n");
        std::exit(1);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--session") == 0) return run_session(argv[2], argv[3]);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    const SilentBroker broker;
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> gaps, totals;
    for (int run = 0; run < runs; ++run) {
        std::istringstream lines(run_child(self, broker));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("STEP\t", 0) != 0) continue;
            std::istringstream fields(line.substr(5));
            double gap = 0, total = 0;
            std::string name;
            fields >> gap >> total;
            std::getline(fields >> std::ws, name);
            if (!gaps.count(name)) order.push_back(name);
            gaps[name].push_back(gap);
            totals[name].push_back(total);
            std::printf("run %d: %8.2f ms longest gap, %8.1f ms in all: %s\n", run + 1, gap, total,
                        name.c_str());
        }
    }
    for (const std::string& name : order)
        std::printf("RESULT responsiveness %.1f %.1f %.1f %s\n", median(gaps[name]),
                    *std::max_element(gaps[name].begin(), gaps[name].end()), median(totals[name]),
                    name.c_str());
    return 0;
}
