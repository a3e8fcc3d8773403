// Replays every checked-in fuzz input through its target in the ordinary build, so an input
// that once broke something is tried again on every run.

#include "fuzz_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The parameter is a target's name, so each target is a test of its own and a failure names it.
class CorpusReplay : public testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, EveryInputIsHandledSoundly) {
    // An unknown name makes find_target throw, so the pointer is never null here.
    const corvane::fuzz::Target* target = corvane::fuzz::find_target(GetParam());
    const fs::path folder = fs::path(CORVANE_FUZZ_CORPUS) / target->name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Stream buffer iterators take the bytes as they are, blanks and zeros included.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const corvane::fuzz::Fault fault = target->run(bytes);
        // An empty fault means the input passed. The message, and with it *fault, is evaluated
        // only when there is one.
        EXPECT_FALSE(fault) << entry.path().filename() << ": " << *fault;
        ++replayed;
    }
    // Without this, an empty folder would pass with nothing tried.
    EXPECT_GT(replayed, 0);
}

std::vector<std::string> target_names() {
    std::vector<std::string> names;
    for (const corvane::fuzz::Target& t : corvane::fuzz::targets())
        names.emplace_back(t.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, testing::ValuesIn(target_names()),
                         [](const testing::TestParamInfo<std::string>& test_case) {
                             // Google Test allows only letters, digits and underscores here, and
                             // each name once, which binds the names of the targets.
                             return test_case.param;
                         });

} // namespace
