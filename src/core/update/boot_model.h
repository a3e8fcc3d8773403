#pragma once

#include "core/common/clock.h"
#include "core/common/prompter.h"
#include "core/shell/app_state.h"
#include "core/shell/start_program.h"
#include "core/update/echo_client.h"
#include "core/update/send_ping.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// The four boxes of the device address, one octet each.
using AddressBoxes = std::array<std::string, 4>;

// The device address: the boxes joined with ".", each box that holds a decimal number 0 ... 255
// written as that number ("001" as "1"), any other box as typed.
std::string device_address(const AddressBoxes& boxes);

// The boxes the update dialog fills from the remembered address when it is shown; nullopt
// when the address is not four numbers 0 ... 255, and the boxes stay as they are.
std::optional<AddressBoxes> boxes_from_address(const std::string& Last_IP_Address);

// The dialog's choices when the update button is pressed.
struct UpdateChoice {
    AddressBoxes boxes;
    int option = 0;
    bool read_back = true;
};

// The rules of the update dialog: the reachability check, then the updater job and the
// updater's run. The dialog shows the widgets and a busy cursor around the check.
class BootModel {
public:
    // Starts a program and waits for it: the main window's launcher.
    using StartProgram = std::function<ProgramRun(const std::filesystem::path&,
                                                  const std::vector<std::string>&, bool)>;

    // echo may be null when the program has no echo client; the check then cannot run.
    BootModel(AppState& state, EchoClient* echo, Clock& clock, Prompter& prompter,
              StartProgram start_program);

    // The reachability check of the address; its outcome stays in ping.
    bool Send_Ping(const std::string& address);
    // What the update button does once the check has ended: on success remembers the choices,
    // checks that every file the job names is there, writes the job, runs the updater and keeps
    // a copy of what it handed over in the project's flash history; otherwise shows why the
    // device was not reached or which file is missing.
    void after_ping(bool reachable, const UpdateChoice& choice);

    PingCheck ping;

private:
    AppState& state_;
    EchoClient* echo_;
    Clock& clock_;
    Prompter& prompter_;
    StartProgram start_program_;
    std::string echo_error_;
};

} // namespace corvane::core
