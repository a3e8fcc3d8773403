#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::tools {

// One operation of the job as the updater would carry it out.
struct PlannedStep {
    std::string what; // "firmware", "bank 1" ...
    std::filesystem::path file;
    std::string start_address;
    bool read_back = false;
    bool go_to_app = false;
    std::uintmax_t size = 0;
};

// The job file read and checked: the plan when it is sound, else the first fault found.
struct JobCheck {
    std::string error;
    std::string address;
    std::string protection;
    std::vector<PlannedStep> steps;
    bool ok() const { return error.empty(); }
};

// Reads the job and checks its shape, the files it names and the bank images against the
// converter's memory map.
JobCheck check_job(const std::filesystem::path& job_file);

// The plan of operations, or the reason the job is refused, as lines of text.
std::string describe(const JobCheck& check);

} // namespace corvane::tools
