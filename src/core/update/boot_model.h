#pragma once

#include "core/common/clock.h"
#include "core/common/prompter.h"
#include "core/common/text_table.h"
#include "core/update/echo_client.h"
#include "core/update/program_wait.h"
#include "core/update/send_ping.h"
#include "core/update/start_program.h"
#include "core/update/update_outcome.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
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

// The choices the dialog shows when it opens: those of the last update that reached its device.
struct RememberedUpdate {
    std::string address; // as device_address() wrote it; the boxes stay as they are if not valid
    int option = 0;
    bool read_back = true;
    bool operator==(const RememberedUpdate&) const = default;
};

// Where an update finds its files and writes its job.
struct UpdatePaths {
    std::filesystem::path master;  // the firmware's folder
    std::filesystem::path project; // the active project, whose bin folder holds the banks
    std::filesystem::path data;    // where the job is written
    std::filesystem::path updater; // the updater program
};

// What the update dialog is given each time it opens.
struct UpdateInputs {
    RememberedUpdate remembered;
    UpdatePaths paths;
};

// An update whose updater was to be started: the wait for it, and what after_run needs.
struct UpdaterRun {
    std::unique_ptr<ProgramWait> wait; // null when there was nothing to start programs with
    UpdatePaths paths;
};

// The rules of the update dialog: the reachability check, then the updater job and the
// updater's run. The dialog shows the widgets and a busy cursor around the check, and waits for
// the run.
class BootModel {
public:
    // Starts a program and gives the wait for it, which runs on a thread of its own: the main
    // window's launcher. Null when there is nothing to start programs with.
    using StartProgram = std::function<std::unique_ptr<ProgramWait>(
        const std::filesystem::path&, const std::vector<std::string>&, bool)>;

    // Keeps the choices of an update that reached its device: the caller's, which owns them.
    using Remember = std::function<void(const RememberedUpdate&)>;

    // echo may be null when the program has no echo client; the check then cannot run.
    BootModel(const TextTable& texts, EchoClient* echo, Clock& clock, Prompter& prompter,
              StartProgram start_program, Remember remember);

    // The reachability check of the address; its outcome stays in ping.
    bool Send_Ping(const std::string& address);
    // What the update button does once the check has ended. When the device was not reached,
    // shows why and changes nothing. Otherwise hands the choices to remember to the caller
    // first, so they are kept however the rest goes; then checks that every file the job names
    // is there (else shows which is missing), writes the job and starts the updater. The run,
    // for the dialog to wait for, once the updater was to be started; nullopt when the update
    // stopped before that with a message.
    std::optional<UpdaterRun> after_ping(bool reachable, const UpdateChoice& choice,
                                         const UpdatePaths& paths);
    // Once the run is over: keeps a copy of what was handed over in the project's flash history
    // (when the updater started) and gives the outcome for the dialog to show. Uses neither the
    // texts nor the prompter, so it may run while the program closes.
    UpdateOutcome after_run(const UpdatePaths& paths, const ProgramRun& run);

    PingCheck ping;

private:
    const TextTable& texts_;
    EchoClient* echo_;
    Clock& clock_;
    Prompter& prompter_;
    StartProgram start_program_;
    Remember remember_;
    std::string echo_error_;
};

} // namespace corvane::core
