// corvane: the configurator. Shows the main window, then creates every other window once, in
// their fixed order, and runs until the main window closes.

#include "app/layout.h"
#include "core/common/product.h"
#include "platform/http_version_check.h"
#include "platform/icmp_echo_client.h"
#include "platform/process_starter.h"
#include "platform/url_opener.h"
#include "ui/common/event_loop_clock.h"
#include "ui/common/message_prompter.h"
#include "ui/shell/main_window.h"
#include "ui/shell/windows.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

// An exception that escapes ends the program through std::terminate, which prints it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    // Answered before Qt starts, so it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
#ifdef _WIN32
        // A window program has no console of its own: the answer goes to the one it was
        // started from, if any.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) std::freopen("CONOUT$", "w", stdout);
#endif
        std::cout << "corvane " << corvane::core::Software_Version << '\n';
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("corvane");

    corvane::ui::MessageBoxPrompter prompter;
    corvane::platform::SystemProgramStarter starter;
    corvane::ui::EventLoopClock clock;
    corvane::platform::HttpVersionCheck version_check(
        corvane::core::WebLinks{CORVANE_WEB_HOST}.version_check());
    corvane::platform::IcmpEchoClient echo_client;

    corvane::ui::ShellServices services;
    services.prompter = &prompter;
    services.starter = &starter;
    services.clock = &clock;
    services.version_check = &version_check;
    services.open_url = corvane::platform::open_url;
    services.web_host = CORVANE_WEB_HOST;
    services.echo_client = &echo_client;

    const std::filesystem::path exe_dir(
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdWString());
    corvane::ui::TFCorvaneFirmWare main_window(corvane::app::folders_for(exe_dir), services);
    corvane::ui::show_and_create_windows(main_window);
    return QApplication::exec();
}
