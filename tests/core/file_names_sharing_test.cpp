// The atomic writers where Windows differs: names outside ASCII with blanks, and a target that
// another program holds open. Windows refuses to replace or remove a file opened without
// FILE_SHARE_DELETE (as editors and viewers open them); the write must then fail with the
// reason and leave every file as it was.

#include "core/common/file_io.h"
#include "core/common/path_util.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using corvane::core::FileContent;
using corvane::core::path_from_utf8;
using corvane::core::utf8_from_path;
using corvane::test::names_in;
using corvane::test::read_text;
using corvane::test::TempDir;
using corvane::test::write_text;
using testing::HasSubstr;

namespace {

// The first write replaces an existing file; the set write replaces one file and creates another;
// the folder write then runs in both modes. The expected lists are in byte order, so names with a
// capital come before "bin ü".
TEST(FileNames, WritersAndReaderWorkInAFolderWithBlanksAndLettersOutsideAscii) {
    const TempDir top;
    const fs::path dir = top.path() / path_from_utf8("Prüf Ordner ñ Ω 東京");
    fs::create_directories(dir);
    const fs::path file = dir / path_from_utf8("Küche Süd.xml");
    write_text(file, "old");
    ASSERT_TRUE(corvane::core::write_file_atomic(file, "new"));
    const auto text = corvane::core::read_file(file);
    ASSERT_TRUE(text) << text.reason();
    EXPECT_EQ(*text, "new");

    // This file does not exist yet, so the one call has to replace "Küche Süd.xml" and create this
    // one.
    const fs::path second = dir / path_from_utf8("Zweite Ω 東.xml");
    const std::array files{FileContent{file, "one"}, FileContent{second, "two"}};
    ASSERT_TRUE(corvane::core::write_files_atomic(files));
    EXPECT_EQ(read_text(second), "two");
    // Comparing the whole listing, not just the two names, also catches a temporary file left
    // behind by either writer.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Küche Süd.xml", "Zweite Ω 東.xml"}));

    // The bank files' write, both ways, over a folder that already holds a set.
    const fs::path bin = dir / path_from_utf8("bin ü");
    // Four writes in all: the first meets no folder, and the other three replace a set. The pass
    // with false starts on the "second" content that the pass with true left.
    for (const bool exchange : {true, false}) {
        corvane::core::set_folder_exchange_enabled(exchange);
        for (const char* content : {"first", "second"}) {
            const std::array set{FileContent{"bank1.bin", content}, FileContent{"bank2.bin", "b"}};
            const auto result = corvane::core::write_folder_set(bin, set);
            ASSERT_TRUE(result) << result.reason();
            EXPECT_EQ(read_text(bin / "bank1.bin"), content);
        }
        EXPECT_EQ(names_in(bin), (std::vector<std::string>{"bank1.bin", "bank2.bin"}));
    }
    // The last pass left the exchange off, and the switch outlives this test, so it is turned on
    // again for whatever runs next in the process.
    corvane::core::set_folder_exchange_enabled(true);
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"Küche Süd.xml", "Zweite Ω 東.xml", "bin ü"}));
}

#ifdef _WIN32

// A file held open the way an editor holds it: reading and writing shared, deleting not.
class HeldOpen {
public:
    // OPEN_EXISTING means a missing file gives INVALID_HANDLE_VALUE, not a new file. The
    // constructor does not throw, so a test must ask holds() before relying on the block. Sharing
    // reads lets read_text look at the file meanwhile.
    explicit HeldOpen(const fs::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() { release(); }
    // A copy would own the same handle, and it would be closed twice.
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (holds()) CloseHandle(handle_);
        // Resetting the handle makes a second call harmless: the destructor calls release() again
        // after a test has let go early.
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

TEST(FileSharing, AFileHeldOpenIsNotReplacedAndNothingIsLost) {
    const TempDir dir;
    const fs::path first = dir.path() / path_from_utf8("erste ü.xml");
    const fs::path held = dir.path() / path_from_utf8("zweite ü.xml");
    write_text(first, "first old");
    write_text(held, "held old");
    HeldOpen open(held);
    // Without the handle the write below would succeed, and the test would say nothing about
    // sharing.
    ASSERT_TRUE(open.holds());

    const auto single = corvane::core::write_file_atomic(held, "new");
    EXPECT_FALSE(single);
    EXPECT_THAT(single.reason(), HasSubstr("cannot replace " + utf8_from_path(held)));

    // In a set, the file replaced before the held one is put back.
    const std::array files{FileContent{first, "first new"}, FileContent{held, "held new"}};
    const auto set = corvane::core::write_files_atomic(files);
    EXPECT_FALSE(set);
    EXPECT_THAT(set.reason(), HasSubstr(utf8_from_path(held)));
    // The reason would carry this text if undoing the first file had failed too, so its absence
    // tells a clean rollback from a half-done one.
    EXPECT_THAT(set.reason(), testing::Not(HasSubstr("could not be put back")));
    EXPECT_EQ(read_text(first), "first old");
    EXPECT_EQ(read_text(held), "held old");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"erste ü.xml", "zweite ü.xml"}));

    // The same set is written again once the handle is gone, which shows that the failed attempt
    // left nothing that blocks a retry.
    open.release();
    ASSERT_TRUE(corvane::core::write_files_atomic(files));
    EXPECT_EQ(read_text(held), "held new");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"erste ü.xml", "zweite ü.xml"}));
}

// The held file decides how far the write gets: with bank1.bin held nothing has changed yet, with
// bank2.bin held the folder ends up marked. The third write starts from that marked folder.
TEST(FileSharing, ABankFileHeldOpenFailsTheSetWriteWhichTheNextWriteCompletes) {
    const TempDir dir;
    const fs::path bin = dir / "bin";
    const std::array old_set{FileContent{"bank1.bin", "old 1"}, FileContent{"bank2.bin", "old 2"}};
    ASSERT_TRUE(corvane::core::write_folder_set(bin, old_set));
    const std::array new_set{FileContent{"bank1.bin", "new 1"}, FileContent{"bank2.bin", "new 2"}};
    {
        // The inner block ends the hold: the destructor closes the handle before the next write
        // begins.
        HeldOpen open(bin / "bank1.bin");
        ASSERT_TRUE(open.holds());
        const auto result = corvane::core::write_folder_set(bin, new_set);
        EXPECT_FALSE(result);
        EXPECT_THAT(result.reason(), HasSubstr("bank1.bin"));
        // The first rename failed: the old set stands, unmarked.
        EXPECT_EQ(read_text(bin / "bank1.bin"), "old 1");
        EXPECT_EQ(read_text(bin / "bank2.bin"), "old 2");
        EXPECT_EQ(names_in(bin), (std::vector<std::string>{"bank1.bin", "bank2.bin"}));
    }
    {
        HeldOpen open(bin / "bank2.bin");
        ASSERT_TRUE(open.holds());
        const auto result = corvane::core::write_folder_set(bin, new_set);
        EXPECT_FALSE(result);
        EXPECT_THAT(result.reason(), HasSubstr("marked incomplete"));
        EXPECT_TRUE(fs::exists(bin / corvane::core::incomplete_set_marker));
    }
    const auto result = corvane::core::write_folder_set(bin, new_set);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(read_text(bin / "bank2.bin"), "new 2");
    // The marker would show up in this listing, so the completed write must also have removed it.
    EXPECT_EQ(names_in(bin), (std::vector<std::string>{"bank1.bin", "bank2.bin"}));
}

#endif

} // namespace
