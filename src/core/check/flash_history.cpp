#include "core/check/flash_history.h"

#include "core/common/number_parser.h"
#include "core/common/path_util.h"
#include "core/image/compiler.h"
#include "core/update/update_job.h"

#include <algorithm>
#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* project_file_names[] = {"ParGen.xml", "MQTT_Set_Topic.xml", "DALI_Access.xml",
                                              "DALI2_Access.xml"};
// A copy in the making; the listing never shows names that start with a dot.
constexpr std::string_view staging_prefix = ".incomplete-";

bool is_copy_name(const std::string& name) {
    return !name.empty() && name.front() != '.';
}

// Makes the rename of the finished copy durable, where the system can sync a folder.
void sync_folder(const fs::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

WriteResult copy_file_into(const fs::path& from, const fs::path& to) {
    const Result<std::string> bytes = read_file(from);
    if (!bytes) return bytes.failure();
    return write_file_atomic(to, *bytes);
}

void remove_stale_staging(const fs::path& history) {
    std::error_code ec;
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8_from_path(it->path().filename());
        if (name.starts_with(staging_prefix)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

} // namespace

std::string flash_copy_name(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d-%02d-%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

WriteResult record_flash(const FlashRecord& record, fs::path* copy_dir) {
    const fs::path history = record.project_dir / history_folder_name;
    std::error_code ec;
    fs::create_directories(history, ec);
    if (ec)
        return Failure::because("cannot create " + utf8_from_path(history) + ": " + ec.message());
    remove_stale_staging(history);

    // Two hand-overs within one second get "-2", "-3", ... after the time.
    const std::string base = flash_copy_name(record.when);
    std::string name = base;
    for (int n = 2; fs::exists(history / name, ec); ++n)
        name = base + "-" + std::to_string(n);
    const fs::path staging = history / (std::string(staging_prefix) + name);
    const fs::path target = history / name;

    const auto fail = [&](std::string error) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return Failure::because(std::move(error));
    };
    fs::create_directories(staging / "bin", ec);
    if (ec) return fail("cannot create " + utf8_from_path(staging) + ": " + ec.message());

    for (const char* file : project_file_names) {
        const fs::path from = record.project_dir / file;
        if (!fs::is_regular_file(from, ec)) continue;
        if (WriteResult r = copy_file_into(from, staging / file); !r) return fail(r.reason());
    }
    for (int bank = 1; bank <= 3; ++bank) {
        const fs::path from = bank_path(record.project_dir, bank);
        if (WriteResult r = copy_file_into(from, staging / "bin" / from.filename()); !r)
            return fail(r.reason());
    }
    if (WriteResult r = copy_file_into(record.job_file, staging / update_job_file_name); !r)
        return fail(r.reason());
    const std::string result =
        "outcome: " + record.outcome + "\nexit code: " +
        (record.exit_code ? std::to_string(*record.exit_code) : std::string("none")) + "\n";
    if (WriteResult r = write_file_atomic(staging / flash_result_file_name, result); !r)
        return fail(r.reason());

    fs::rename(staging, target, ec);
    if (ec) return fail("cannot name the copy " + utf8_from_path(target) + ": " + ec.message());
    sync_folder(history);
    if (copy_dir) *copy_dir = target;

    const std::vector<fs::path> copies = flash_history(record.project_dir);
    for (std::size_t i = 0; i + flash_history_limit < copies.size(); ++i) {
        std::error_code ignored;
        fs::remove_all(copies[i], ignored);
    }
    return {};
}

std::vector<fs::path> flash_history(const fs::path& project_dir) {
    std::vector<fs::path> copies;
    std::error_code ec;
    for (fs::directory_iterator it(project_dir / history_folder_name, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code dir_ec;
        if (it->is_directory(dir_ec) && is_copy_name(utf8_from_path(it->path().filename())))
            copies.push_back(it->path());
    }
    // The names are UTC times of a fixed width, so they sort in time order; a copy made within
    // the same second carries "-2", "-3", ... and sorts after the one before it.
    const auto key = [](const fs::path& copy) {
        const std::string name = utf8_from_path(copy.filename());
        const std::string time = name.substr(0, 20);
        const auto n = name.size() > 21 && name[20] == '-' ? parse_int(name.substr(21))
                                                           : std::optional<std::int32_t>(1);
        return std::pair(time, n.value_or(1));
    };
    std::sort(copies.begin(), copies.end(),
              [&](const fs::path& a, const fs::path& b) { return key(a) < key(b); });
    return copies;
}

std::optional<fs::path> last_flash(const fs::path& project_dir) {
    std::vector<fs::path> copies = flash_history(project_dir);
    if (copies.empty()) return std::nullopt;
    return copies.back();
}

} // namespace corvane::core
