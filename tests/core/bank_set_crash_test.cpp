// The bank files are replaced as one set even when the program dies in the middle of the
// write: a child process writes them and stops itself at each step of the write in turn.

#include "core/common/file_io.h"
#include "core/image/compiler.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using corvane::core::BankImages;
using corvane::core::WriteStep;
using corvane::test::names_in;
using corvane::test::read_text;
using corvane::test::TempDir;

namespace {

BankImages compile(const TempDir& project) {
    auto result = corvane::core::compile_project(corvane::core::ProjectFiles::in(project.path()));
    EXPECT_TRUE(result) << result.reason();
    return (*result);
}

std::array<std::string, 3> as_texts(const BankImages& images) {
    const auto text = [](const corvane::core::Bytes& b) { return std::string(b.begin(), b.end()); };
    return {text(images.bank1), text(images.bank2), text(images.bank3)};
}

std::array<std::string, 3> banks_on_disk(const fs::path& project) {
    std::array<std::string, 3> banks;
    for (int i = 0; i < 3; ++i)
        banks[i] = read_text(corvane::core::bank_path(project, i + 1));
    return banks;
}

// Writes the banks in a child process that ends itself, as a crash would, when the write is
// about to take its step number stop. True when it stopped; false when the write finished
// before that step.
bool write_stopping_at(int stop, const fs::path& project, const BankImages& images) {
    const pid_t child = ::fork();
    if (child == 0) {
        int seen = 0;
        corvane::core::set_write_fault_hook([&](WriteStep, const fs::path&) {
            if (++seen == stop) ::_exit(42);
            return false;
        });
        ::_exit(corvane::core::write_bank_files(project, images) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the write failed at step " << stop;
    return WEXITSTATUS(status) == 42;
}

// A process that dies keeps what it wrote in the page cache, so the file system does not matter
// here; a memory one spares the test the cost of every sync.
fs::path scratch_folder() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

class BankSetCrash : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        corvane::core::set_folder_exchange_enabled(GetParam());
        old_ = compile(empty_);
        new_project_.write("ParGen.xml", "<Par_Gen><MQTT_Server_URL>broker.local</MQTT_Server_URL>"
                                         "</Par_Gen>");
        new_project_.write("DALI_Access.xml",
                           "<DALI_Access><DALI_ID_DEVICE_5>1</DALI_ID_DEVICE_5></DALI_Access>");
        new_ = compile(new_project_);
        // Every bank differs, so a mixed set shows.
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(as_texts(old_)[i], as_texts(new_)[i]) << "bank " << i + 1;
    }
    void TearDown() override { corvane::core::set_folder_exchange_enabled(true); }

    TempDir empty_{scratch_folder()};
    TempDir new_project_{scratch_folder()};
    BankImages old_;
    BankImages new_;
};

TEST_P(BankSetCrash, AStopAtAnyStepLeavesOneWholeSetAndTheNextWriteTidiesUp) {
    const bool exchange = GetParam();
    const fs::path marker = empty_ / "bin" / std::string(corvane::core::incomplete_set_marker);
    int stops = 0;
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 200) << "the write never finished";
        ASSERT_TRUE(corvane::core::write_bank_files(empty_.path(), old_));
        corvane::test::write_text(empty_ / "bin" / "notes.txt", "kept");

        const bool stopped = write_stopping_at(step, empty_.path(), new_);
        const auto banks = banks_on_disk(empty_.path());
        const bool whole = banks == as_texts(old_) || banks == as_texts(new_);
        if (exchange)
            EXPECT_TRUE(whole) << "stopped at step " << step;
        else
            EXPECT_TRUE(whole || fs::exists(marker))
                << "a mixed set without the marker, step " << step;

        // The next write repairs the set and removes whatever the stopped one left.
        ASSERT_TRUE(corvane::core::write_bank_files(empty_.path(), new_));
        EXPECT_EQ(banks_on_disk(empty_.path()), as_texts(new_)) << step;
        EXPECT_EQ(names_in(empty_ / "bin"),
                  (std::vector<std::string>{"bank1.bin", "bank2.bin", "bank3.bin", "notes.txt"}))
            << "step " << step;
        EXPECT_EQ(names_in(empty_.path()), std::vector<std::string>{"bin"}) << "step " << step;
        EXPECT_EQ(read_text(empty_ / "bin" / "notes.txt"), "kept") << step;
        if (!stopped) break;
        ++stops;
    }
    EXPECT_GT(stops, 15);
}

INSTANTIATE_TEST_SUITE_P(Ways, BankSetCrash, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& test_case) {
                             return test_case.param ? "FolderExchange" : "MarkedRenames";
                         });

TEST(BankSet, TheExchangeIsUsedWhereTheSystemHasIt) {
    TempDir project;
    std::vector<WriteStep> steps;
    corvane::core::set_write_fault_hook([&](WriteStep s, const fs::path&) {
        steps.push_back(s);
        return false;
    });
    const BankImages images = compile(project);
    ASSERT_TRUE(corvane::core::write_bank_files(project.path(), images)); // creates bin
    ASSERT_TRUE(corvane::core::write_bank_files(project.path(), images)); // replaces it
    corvane::core::set_write_fault_hook({});
    EXPECT_EQ(std::count(steps.begin(), steps.end(), WriteStep::exchange), 1);
}

TEST(BankSet, AFailedWriteLeavesTheOldSetAndNoDebris) {
    for (const bool exchange : {true, false}) {
        corvane::core::set_folder_exchange_enabled(exchange);
        TempDir project;
        const BankImages images = compile(project);
        ASSERT_TRUE(corvane::core::write_bank_files(project.path(), images));
        const auto before = banks_on_disk(project.path());
        BankImages other = images;
        other.bank2.push_back(1);
        // The exchange way renames nothing once bin exists; the marked way exchanges nothing.
        for (const WriteStep failing :
             {WriteStep::write, exchange ? WriteStep::exchange : WriteStep::rename}) {
            corvane::core::set_write_fault_hook(
                [failing](WriteStep s, const fs::path&) { return s == failing; });
            const auto result = corvane::core::write_bank_files(project.path(), other);
            corvane::core::set_write_fault_hook({});
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(banks_on_disk(project.path()), before);
            EXPECT_EQ(names_in(project.path()), std::vector<std::string>{"bin"});
            EXPECT_EQ(names_in(project / "bin"),
                      (std::vector<std::string>{"bank1.bin", "bank2.bin", "bank3.bin"}));
        }
    }
    corvane::core::set_folder_exchange_enabled(true);
}

} // namespace
