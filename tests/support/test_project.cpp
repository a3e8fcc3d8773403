#include "test_project.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& under) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // The random number keeps test processes running at once apart; the atomic counter keeps
    // folders of one process apart, even if two random numbers are equal.
    path_ = under / ("corvane-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // With an error code passed in, a failed removal does not throw, which in a destructor would
    // end the program.
    fs::remove_all(path_, ignored);
}

fs::path TempDir::write(std::string_view name, std::string_view text) const {
    fs::path path = path_ / name;
    write_text(path, text);
    return path;
}

void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open also leaves the stream in a failed state, so this covers both opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    // An empty file marks only the text stream as failed, and the result is an empty string.
    text << in.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    const std::string text = read_text(path);
    return {text.begin(), text.end()};
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // A directory iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> tree_of(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::u8string name = fs::relative(e.path(), folder).generic_u8string();
        out[std::string(name.begin(), name.end())] =
            e.is_regular_file() ? read_text(e.path()) : std::string("/");
    }
    return out;
}

std::vector<std::string> names_in_projects(const fs::path& projects) {
    std::vector<std::string> names = names_in(projects);
    std::erase(names, ".projects.lock");
    return names;
}

void make_special_file(SpecialFile kind, const fs::path& path, std::uintmax_t cap) {
    // A missing path is no error here, and a link is removed without touching its target.
    fs::remove_all(path);
    fs::create_directories(path.parent_path());
    switch (kind) {
#ifdef _WIN32
    case SpecialFile::fifo:
    case SpecialFile::endless_device:
        throw std::runtime_error("no such file on Windows");
#else
    case SpecialFile::fifo:
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
        break;
    case SpecialFile::endless_device:
        fs::create_symlink("/dev/zero", path);
        break;
#endif
    case SpecialFile::folder:
        fs::create_directory(path);
        break;
    case SpecialFile::oversized:
        // Growing the file fills it with zeros: a cap of 100 gives "<" and 100 zero bytes.
        write_text(path, "<");
        fs::resize_file(path, cap + 1);
        break;
    }
}

std::uint32_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // Little-endian: the bytes 34 12 (hex) give 0x1234. An offset past the end throws
    // std::out_of_range.
    return bytes.at(offset) | static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // The low half comes first: 78 56 34 12 gives 0x12345678.
    return u16_at(bytes, offset) | u16_at(bytes, offset + 2) << 16;
}

} // namespace corvane::test
