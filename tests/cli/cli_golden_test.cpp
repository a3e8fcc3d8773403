// corvane-cli compile on every golden project, copied into a folder whose name holds blanks and
// letters outside ASCII. The bank files must be byte for byte the ones recorded beside the
// project in banks.digest (size and FNV-1a digest of each), on every system the program is
// built for: the Windows build is held to the bytes the Linux build wrote.

#include "cli_run.h"
#include "core/common/path_util.h"
#include "test_project.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace corvane::test;

const fs::path golden_root = fs::path(CORVANE_TEST_DATA) / "golden";

std::string digest(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3u;
    }
    char text[19];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

TEST(CliGolden, CompileWritesTheRecordedBytesFromAFolderWithBlanksAndUmlauts) {
    int projects = 0;
    for (const auto& entry : fs::directory_iterator(golden_root)) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++projects;
        TempDir dir;
        const fs::path project = dir.path() / corvane::core::path_from_utf8("Küche Süd ñ") / name;
        fs::create_directories(project);
        for (const auto& file : fs::directory_iterator(entry.path()))
            fs::copy_file(file.path(), project / file.path().filename());

        const CliRun run = run_cli("compile " + quoted(project));
        ASSERT_EQ(run.code, 0) << run.err;
        std::istringstream recorded(read_text(entry.path() / "banks.digest"));
        std::string file, size, hash;
        int banks = 0;
        while (recorded >> file >> size >> hash) {
            const std::string bytes = read_text(project / "bin" / file);
            EXPECT_EQ(std::to_string(bytes.size()), size) << file;
            EXPECT_EQ(digest(bytes), hash) << file;
            ++banks;
        }
        EXPECT_EQ(banks, 3);
    }
    EXPECT_GT(projects, 0);
}

} // namespace
