#include "core/update/boot_model.h"

#include "core/common/number_parser.h"
#include "core/common/path_util.h"
#include "core/common/text_util.h"
#include "core/common/value_readers.h"
#include "core/update/flash_history.h"
#include "core/update/update_job.h"

namespace corvane::core {

namespace {

constexpr int text_nothing_handed_over = 5058;

// A box holding a decimal number 0 ... 255 stands for that number, so "001" is 1; anything else
// is kept as typed, and the check then refuses the address.
std::string octet_text(const std::string& box) {
    // Only plain digits reach parse_int, so an empty box or one with a sign or blank comes back
    // unchanged.
    if (box.empty() || box.find_first_not_of("0123456789") != std::string::npos) return box;
    const std::optional<std::int32_t> value = parse_int(box);
    // "007" becomes "7", while "256" stays "256" and leaves the address invalid.
    if (!value || *value > 255) return box;
    return std::to_string(*value);
}

} // namespace

std::string device_address(const AddressBoxes& boxes) {
    return octet_text(boxes[0]) + "." + octet_text(boxes[1]) + "." + octet_text(boxes[2]) + "." +
           octet_text(boxes[3]);
}

std::optional<AddressBoxes> boxes_from_address(const std::string& Last_IP_Address) {
    if (Last_IP_Address.empty()) return std::nullopt;
    IpAddressParts split = Split_IP_Address(Last_IP_Address);
    if (!split.valid) return std::nullopt;
    return split.parts;
}

// The texts, clock, prompter and echo client are borrowed and must outlive the model; the two
// callbacks are moved in.
BootModel::BootModel(const TextTable& texts, EchoClient* echo, Clock& clock, Prompter& prompter,
                     StartProgram start_program, Remember remember)
    : texts_(texts), echo_(echo), clock_(clock), prompter_(prompter),
      start_program_(std::move(start_program)), remember_(std::move(remember)) {}

bool BootModel::Send_Ping(const std::string& address) {
    // Cleared first, so a message never carries the reason of an earlier check.
    echo_error_.clear();
    if (!echo_) {
        // PingCheck does not run here, so its fields are set by hand; otherwise after_ping would
        // judge the result of an earlier check.
        ping.ping_res = 0;
        ping.error = EchoError::unavailable;
        return false;
    }
    const bool answered = ping.Send_Ping(*echo_, clock_, address);
    // The check has already called stop() by now, so an echo client must keep its error text past
    // that call.
    if (ping.error != EchoError::none) echo_error_ = echo_->error_text();
    return answered;
}

std::optional<UpdaterRun> BootModel::after_ping(bool reachable, const UpdateChoice& choice,
                                                const UpdatePaths& paths) {
    if (!reachable) {
        if (ping.error == EchoError::unavailable)
            show_error(prompter_, texts_, Failure{1038, {}, echo_error_});
        else if (ping.ping_res == 2)
            show_warning(prompter_, texts_, Failure{1036});
        else
            show_error(prompter_, texts_, Failure{1037});
        return std::nullopt;
    }
    const std::string address = device_address(choice.boxes);
    if (remember_) remember_({address, choice.option, choice.read_back});

    UpdateJob job;
    job.IP_Address_Dev = address;
    job.option = choice.option;
    job.read_back = choice.read_back;
    job.Path_Master = paths.master;
    job.Path_Project = paths.project;
    // The updater refuses a job that names a missing file; say which one before starting it.
    const Result<std::optional<std::filesystem::path>> missing = missing_job_file(job);
    if (!missing || *missing) {
        show_error(prompter_, texts_,
                   missing ? Failure{1039, {}, utf8_from_path(**missing)}
                           : missing.failure().under(28));
        return std::nullopt;
    }
    const WriteResult written = Compile_XML_Parameter_New_Boot(job, paths.data);
    if (!written) {
        show_error(prompter_, texts_, written.failure().under(28));
        return std::nullopt;
    }
    UpdaterRun run;
    run.paths = paths;
    if (start_program_)
        run.wait =
            start_program_(paths.updater, updater_arguments(paths.data, paths.updater), false);
    return run;
}

UpdateOutcome BootModel::after_run(const UpdatePaths& paths, const ProgramRun& run) {
    UpdateOutcome outcome;
    outcome.updater = paths.updater;
    outcome.run = run;
    if (outcome.run.outcome == StartOutcome::not_started) {
        outcome.no_copy = Failure{text_nothing_handed_over};
        return outcome;
    }

    // The copy is a record for later comparisons; a failure to keep it must not hide how the
    // update itself went, so the outcome names it beside the updater's result.
    FlashRecord record;
    record.project_dir = paths.project;
    record.job_file = paths.data / update_job_file_name;
    record.exit_code = outcome.run.exit_code;
    record.outcome = start_outcome_name(outcome.run.outcome);
    record.when = std::chrono::system_clock::now();
    std::filesystem::path copy;
    if (const WriteResult kept = record_flash(record, &copy); kept)
        outcome.history_copy = copy;
    else
        outcome.no_copy = kept.failure();
    return outcome;
}

} // namespace corvane::core
