#include "ui/shell/windows.h"

#include "ui/shell/about.h"
#include "ui/shell/main_window.h"
#include "ui/shell/new_project.h"
#include "ui/shell/open_conf.h"
#include "ui/update/boot.h"

namespace corvane::ui {

void create_windows(TFCorvaneFirmWare& main) {
    core::AppState& state = main.state();
    const ShellServices& services = main.services();
    ShellWindows w;
    w.new_project = new TFNew_Project(state, *services.prompter, &main);
    w.open_conf = new TFOpenConf(state, &main);
    w.about = new TFAbout(services.web_host, services.open_url, &main);
    w.boot = new TFBoot(state, services.echo_client, *services.clock, *services.prompter,
                        [&main](const std::filesystem::path& program,
                                const std::vector<std::string>& arguments, bool hidden) {
                            main.Start_Program(program, arguments, hidden);
                        },
                        &main);
    w.language_order = {&main, w.new_project, w.open_conf, w.boot};
    main.set_windows(std::move(w));
}

} // namespace corvane::ui
