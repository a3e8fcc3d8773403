// The program starter with the system's own process calls: the arguments must reach the
// program exactly, whatever blanks, quotes and backslashes they hold (on Windows they travel
// as one command line, which the child splits again by the C runtime's rules).

#include "core/common/path_util.h"
#include "platform/process_starter.h"

#include "test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> split_at_nul(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

TEST(ProcessStarter, ArgumentsArriveExactlyFromAFolderWithBlanksAndUmlauts) {
    const test::TempDir dir;
    // The program and its output lie in a folder whose name needs quoting and is not ASCII.
    const fs::path folder = dir.path() / core::path_from_utf8("Prüf Ordner ñ");
    fs::create_directories(folder);
    const fs::path program = folder / fs::path(CORVANE_ARGUMENT_ECHO_PATH).filename();
    fs::copy_file(CORVANE_ARGUMENT_ECHO_PATH, program);
    const fs::path output = folder / core::path_from_utf8("Ausgabe ü.bin");

    const std::vector<std::string> arguments = {
        "plain",
        "with blank",
        "",
        "say \"hi\"",
        "\"",
        "ends with backslash\\",
        "C:\\Program Files\\Corvane\\",
        "two\\\\\"quoted after backslashes",
        "tab\there",
        "a\\b\\\\c",
        "Küche ölig Ω",
        "&|<>^%PATH%",
    };
    std::vector<std::string> call = {core::utf8_from_path(output)};
    call.insert(call.end(), arguments.begin(), arguments.end());

    SystemProgramStarter starter;
    const auto running = starter.start(program, call, true);
    ASSERT_NE(running, nullptr) << "the program did not start";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!running->has_ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(running->has_ended());
    EXPECT_EQ(running->exit_code(), static_cast<int>(arguments.size()));

    const std::vector<std::string> received = split_at_nul(test::read_text(output));
    ASSERT_EQ(received.size(), arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(received[i], arguments[i]) << "argument " << i;
}

#ifndef _WIN32
// The output read back: standard output and error together, and of a long output only the last
// part, starting with a whole line.
TEST(ProcessStarter, KeepsTheLastPartOfWhatTheProgramWrites) {
    struct Case {
        const char* script;
        int exit_code;
        std::string starts_with;
        std::string ends_with;
    };
    const Case cases[] = {
        {"echo plan; echo refused >&2; exit 1", 1, "plan\n", "plan\nrefused\n"},
        {"exit 0", 0, "", ""},
        // Some 30 KB: the part kept starts at a line's beginning.
        {"i=0; while [ $i -lt 3000 ]; do echo line $i; i=$((i+1)); done", 0, "line ",
         "line 2999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SystemProgramStarter starter;
        const auto running = starter.start("/bin/sh", {"-c", c.script}, true);
        ASSERT_NE(running, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!running->has_ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(running->has_ended());
        EXPECT_EQ(running->exit_code(), c.exit_code);
        const std::string output = running->output();
        EXPECT_TRUE(output.starts_with(c.starts_with)) << output;
        EXPECT_TRUE(output.ends_with(c.ends_with)) << output;
        EXPECT_LE(output.size(), 8192u);
    }
}
#endif

TEST(ProcessStarter, AMissingProgramIsNotStarted) {
    const test::TempDir dir;
    SystemProgramStarter starter;
    EXPECT_EQ(starter.start(dir / "no such program.exe", {}, true), nullptr);
}

} // namespace
} // namespace corvane::platform
