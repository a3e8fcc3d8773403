#include "core/update/flash_history.h"

#include "core/common/folder_lock.h"
#include "core/common/number_parser.h"
#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/staged_folder.h"
#include "core/common/text_util.h"
#include "core/image/compiler.h"
#include "core/update/update_job.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* project_file_names[] = {"ParGen.xml", "MQTT_Set_Topic.xml", "DALI_Access.xml",
                                              "DALI2_Access.xml"};
// The time part of a copy's name: "2026-12-14T16-55-03Z".
constexpr std::size_t time_length = 20;
// The sequence number after the time, "_000042", that orders the copies this program makes now.
constexpr char sequence_mark = '_';
constexpr int sequence_digits = 6;
// A number of more digits than a copy's name holds never came from this program (an imported
// project can bring any name); such a name is not a copy, so it neither sets the next number
// nor counts as the newest copy.
constexpr int max_sequence = 999999;

bool digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The time part as this program writes it; nothing else in history/ is a copy.
bool is_copy_time(std::string_view t) {
    if (t.size() != time_length) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool ok = i == 4 || i == 7     ? c == '-'
                        : i == 10            ? c == 'T'
                        : i == 13 || i == 16 ? c == '-'
                        : i == 19            ? c == 'Z'
                                             : c >= '0' && c <= '9';
        if (!ok) return false;
    }
    return true;
}

} // namespace

std::optional<FlashCopyName> parse_flash_copy_name(std::string_view name) {
    if (name.size() < time_length || !is_copy_time(name.substr(0, time_length)))
        return std::nullopt;
    FlashCopyName parsed;
    parsed.time = std::string(name.substr(0, time_length));
    const std::string_view rest = name.substr(time_length);
    if (rest.empty()) return parsed;
    if (!digits(rest.substr(1))) return std::nullopt;
    const std::optional<std::int32_t> number = parse_int(rest.substr(1));
    // Copies of earlier versions: "-2", "-3", ... for a second copy within one second.
    if (rest.front() == '-' && number) {
        parsed.same_second = *number;
        return parsed;
    }
    if (rest.front() == sequence_mark && number && *number >= 1 && *number <= max_sequence) {
        parsed.sequence = *number;
        return parsed;
    }
    return std::nullopt;
}

namespace {

// Copies this program made, oldest first: those with a sequence number come after every older
// copy without one and follow their numbers, whatever the clock said when they were made.
bool older(const FlashCopyName& a, const FlashCopyName& b) {
    if (a.sequence.has_value() != b.sequence.has_value()) return !a.sequence.has_value();
    if (a.sequence) return *a.sequence < *b.sequence;
    return std::pair(a.time, a.same_second) < std::pair(b.time, b.same_second);
}

struct Listed {
    fs::path path;
    FlashCopyName name;
};

// The copies in a history folder: real folders (never followed links) named as this program
// names them, oldest first.
std::vector<Listed> list_copies(const fs::path& history) {
    std::vector<Listed> copies;
    std::error_code ec;
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code status_ec;
        if (!fs::is_directory(it->symlink_status(status_ec))) continue;
        const auto name = parse_flash_copy_name(utf8_from_path(it->path().filename()));
        if (name) copies.push_back({it->path(), *name});
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const Listed& a, const Listed& b) { return older(a.name, b.name); });
    return copies;
}

// The history folder of a project, when it is the project's own real folder (or none is there
// yet). A link there, or anything but a folder, could send writes and deletions outside the
// project.
Result<fs::path> own_history(const fs::path& project_dir, bool* exists = nullptr) {
    const fs::path history = project_dir / history_folder_name;
    const Result<EntryType> there = look_up_entry(history);
    if (!there) return Failure::because(there.reason() + ": nothing was recorded or removed");
    if (*there == EntryType::link)
        return Failure::because(utf8_from_path(history) +
                                " is a link to another place: the flash history is kept only in "
                                "the project's own folder, so nothing was recorded or removed");
    if (*there != EntryType::absent && *there != EntryType::folder)
        return Failure::because(utf8_from_path(history) +
                                " is not a folder: nothing was recorded or removed");
    if (exists) *exists = *there == EntryType::folder;
    return history;
}

WriteResult copy_file_into(StagedFolder& copy, const fs::path& from, const fs::path& to) {
    const Result<std::string> bytes = read_file(from);
    if (!bytes) return bytes.failure();
    return copy.add_file(to, *bytes, FileAccess::owner_only);
}

} // namespace

std::string flash_copy_name(std::chrono::system_clock::time_point when) {
    return utc_time_text(when, '-');
}

WriteResult record_flash(const FlashRecord& record, fs::path* copy_dir) {
    // A save into the project, as far as another run that makes projects is concerned.
    const Result<ProjectsLock> lock = ProjectsLock::for_saving(record.project_dir);
    if (!lock) return lock.failure();
    bool existed = false;
    const Result<fs::path> own = own_history(record.project_dir, &existed);
    if (!own) return own.failure();
    const fs::path& history = *own;
    std::error_code ec;
    fs::create_directory(history, ec);
    if (ec)
        return Failure::because("cannot create " + utf8_from_path(history) + ": " + ec.message());
    if (!existed) make_private_folder(history);
    sweep_staged_folders(history);

    // The next number in the order of the copies, which the clock cannot turn back.
    const std::vector<Listed> before = list_copies(history);
    int sequence = 1;
    for (const Listed& c : before)
        if (c.name.sequence) sequence = std::max(sequence, *c.name.sequence + 1);
    if (sequence > max_sequence)
        return Failure::because(utf8_from_path(history) + " holds copy number " +
                                std::to_string(max_sequence) +
                                ", the highest a copy can have: move the copies out of it to "
                                "start the numbers again");
    char number[16];
    std::snprintf(number, sizeof number, "%c%0*d", sequence_mark, sequence_digits, sequence);
    const fs::path target = history / (flash_copy_name(record.when) + number);

    // Made here and now: a name already taken (a link put there) is never written through.
    Result<StagedFolder> copy = StagedFolder::create(target, FileAccess::owner_only);
    if (!copy) return copy.failure();
    if (WriteResult bin = copy->add_folder("bin", FileAccess::owner_only); !bin) return bin;
    for (const char* file : project_file_names) {
        const Result<std::optional<std::string>> bytes =
            read_file_if_present(record.project_dir / file);
        if (!bytes) return bytes.failure();
        if (!*bytes) continue;
        if (WriteResult r = copy->add_file(file, **bytes, FileAccess::owner_only); !r) return r;
    }
    for (int bank = 1; bank <= 3; ++bank) {
        const fs::path from = bank_path(record.project_dir, bank);
        if (WriteResult r = copy_file_into(*copy, from, fs::path("bin") / from.filename()); !r)
            return r;
    }
    if (WriteResult r = copy_file_into(*copy, record.job_file, update_job_file_name); !r) return r;
    const std::string result =
        "outcome: " + record.outcome + "\nexit code: " +
        (record.exit_code ? std::to_string(*record.exit_code) : std::string("none")) + "\n";
    if (WriteResult r = copy->add_file(flash_result_file_name, result, FileAccess::owner_only); !r)
        return r;
    if (WriteResult placed = copy->place(); !placed)
        return Failure::because("cannot name the copy " + utf8_from_path(target) + ": " +
                                placed.reason());
    if (copy_dir) *copy_dir = target;

    // The oldest go, never the copy just made: it is the newest in the order.
    const std::vector<Listed> copies = list_copies(history);
    for (std::size_t i = 0; i + flash_history_limit < copies.size(); ++i) {
        if (copies[i].path == target) continue;
        std::error_code ignored;
        fs::remove_all(copies[i].path, ignored);
    }
    return {};
}

std::vector<fs::path> flash_history(const fs::path& project_dir) {
    std::vector<fs::path> copies;
    const Result<fs::path> own = own_history(project_dir);
    if (!own) return copies;
    for (Listed& c : list_copies(*own))
        copies.push_back(std::move(c.path));
    return copies;
}

Result<fs::path> flash_copy_banks(const fs::path& copy) {
    const fs::path bin = copy / "bin";
    for (int bank = 1; bank <= 3; ++bank) {
        const fs::path file = bin / ("bank" + std::to_string(bank) + ".bin");
        const Result<EntryType> there = look_up_entry(file);
        if (!there) return there.failure();
        if (*there != EntryType::file)
            return Failure::because("the flash history copy " + utf8_from_path(copy) +
                                    " is damaged: " + utf8_from_path(file.filename()) +
                                    " is missing from its bin folder");
    }
    return bin;
}

std::optional<fs::path> last_flash(const fs::path& project_dir) {
    std::vector<fs::path> copies = flash_history(project_dir);
    if (copies.empty()) return std::nullopt;
    return copies.back();
}

} // namespace corvane::core
