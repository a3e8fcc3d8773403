#include "ui/shell/windows.h"

#include "ui/commsettings/pargen_window.h"
#include "ui/dali/dali_access.h"
#include "ui/monitor/monitor_window.h"
#include "ui/mqtt/mqtt_set_topic.h"
#include "ui/mqtt/topic_template.h"
#include "ui/shell/about.h"
#include "ui/shell/main_window.h"
#include "ui/shell/new_project.h"
#include "ui/shell/open_conf.h"
#include "ui/shell/soft_options.h"
#include "ui/update/boot.h"

#include <QEvent>
#include <QTimer>

namespace corvane::ui {

void create_windows(TFCorvaneFirmWare& main) {
    core::AppState& state = main.state();
    const ShellServices& services = main.services();
    ShellWindows w;
    // The tables read the options live, so a change in the options dialog applies at once.
    const auto table_options = [&state] { return core::table_options(state); };
    auto* pargen = new TFParGen(state.Text_Table, state.files, *services.prompter, &main);
    w.pargen = pargen;
    core::Shell& shell = main.shell();
    w.new_project = new TFNew_Project(
        state.Text_Table, *services.prompter,
        [&shell](const std::string& name) { return shell.create_project(name); }, &main);
    w.new_project->set_templates(
        {[&shell] { return shell.project_list().names; },
         [&shell](const std::string& based_on) { return shell.template_placeholders(based_on); },
         [&shell](const std::string& name, const std::string& based_on,
                  const std::vector<std::pair<std::string, std::string>>& values,
                  core::TemplateCheck& check) {
             return shell.create_project_from(name, based_on, values, &check);
         }});
    w.open_conf = new TFOpenConf(
        state.Text_Table, [&shell] { return shell.project_list(); }, *services.prompter,
        state.Path_Projects, &main);
    w.about = new TFAbout(services.web_host, services.open_url, state.Path_Projects, &main);
    auto* options = new TFSoftOptions(
        state.Text_Table, core::language_folders(state), services,
        [&main, prompter = services.prompter](const std::string& language) {
            if (const core::Result<> loaded = main.shell().load_language(language); !loaded) {
                core::show_error(*prompter, main.state().Text_Table, loaded.failure());
                return false;
            }
            main.follow_language(language);
            main.Change_Language();
            return true;
        },
        &main);
    w.options = options;
    auto* mqtt_set_topic = new TFMQTT_Set_Topic(state.Text_Table, state.files, state.Row_Clipboard,
                                                table_options, *services.prompter, &main);
    w.mqtt_set_topic = mqtt_set_topic;
    w.boot = new TFBoot(
        state.Text_Table, services.echo_client, *services.clock, *services.prompter,
        [&main](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                bool hidden) { return main.start_program_wait(program, arguments, hidden); },
        [&shell](const core::RememberedUpdate& chosen) { shell.remember_update(chosen); }, &main);
    auto* topic_template = new TFTopicTemplate(state.Text_Table, *services.prompter, &main);
    mqtt_set_topic->set_template_editor(topic_template);
    auto* dali_access = new TFDALI_Access(state.Text_Table, state.files, state.Row_Clipboard,
                                          table_options, *services.prompter, &main);
    w.dali_access = dali_access;
    // Opened from the topics and the update dialogs, over the active project's saved files.
    auto* monitor = new TFMonitor(state.Text_Table, *services.clock, &main);
    mqtt_set_topic->set_monitor(monitor);
    w.boot->set_monitor(monitor);
    w.language_order = {&main,  w.new_project,  w.open_conf, options, w.boot,
                        pargen, mqtt_set_topic, dali_access, monitor};
    main.set_windows(std::move(w));
}

namespace {

// Creates the other windows once the main window has painted, and then goes.
class CreateWhenPainted : public QObject {
public:
    explicit CreateWhenPainted(TFCorvaneFirmWare& main) : QObject(&main), main_(main) {
        main.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !created_) {
            created_ = true;
            // On a timer rather than queued at once, so the paint reaches the screen and the
            // event loop takes its turn (input, timers) before the windows are made.
            QTimer::singleShot(1, this, [this] {
                create_windows(main_);
                deleteLater();
            });
        }
        return false;
    }

private:
    TFCorvaneFirmWare& main_;
    bool created_ = false;
};

} // namespace

void show_and_create_windows(TFCorvaneFirmWare& main) {
    new CreateWhenPainted(main);
    main.show();
}

} // namespace corvane::ui
