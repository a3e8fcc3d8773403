#include "core/common/file_io.h"
#include "core/commsettings/pargen_file.h"
#include "core/image/compiler.h"

#include "test_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using corvane::core::FileContent;
using corvane::core::WriteStep;
using corvane::test::names_in;
using corvane::test::read_text;
using corvane::test::TempDir;
using corvane::test::write_text;
using testing::HasSubstr;
using testing::Not;

namespace {

// Makes one step of every atomic write fail for as long as it lives.
class FailStep {
public:
    explicit FailStep(WriteStep step, const std::string& only_file = {}) {
        corvane::core::set_write_fault_hook([step, only_file](WriteStep s, const fs::path& path) {
            return s == step && (only_file.empty() || path.filename() == only_file);
        });
    }
    ~FailStep() { corvane::core::set_write_fault_hook({}); }
};

} // namespace

TEST(AtomicWriter, ReplacesTheFileWithTheNewBytesAndLeavesNoTemporaryFile) {
    TempDir dir;
    write_text(dir / "f.xml", "old content");
    const std::string bytes("new\0bytes", 9);
    const auto result = corvane::core::write_file_atomic(dir / "f.xml", bytes);
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(read_text(dir / "f.xml"), bytes);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f.xml"});

    ASSERT_TRUE(corvane::core::write_file_atomic(dir / "new.xml", ""));
    EXPECT_EQ(read_text(dir / "new.xml"), "");
}

TEST(AtomicWriter, AFailureAtAnyStepKeepsTheOldFileAndReportsTheReason) {
    const struct {
        WriteStep step;
        const char* reason;
    } cases[] = {
        {WriteStep::create, "cannot create a temporary file for"},
        {WriteStep::write, "cannot write"},
        {WriteStep::sync, "cannot flush"},
        {WriteStep::close, "cannot close"},
        {WriteStep::backup, "cannot keep the previous content of"},
        {WriteStep::rename, "cannot replace"},
        {WriteStep::sync_folder, "cannot flush the folder"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_text(dir / "f.xml", "old content");
        FailStep fail(c.step);
        const auto result = corvane::core::write_file_atomic(dir / "f.xml", "new content");
        EXPECT_FALSE(result.ok()) << c.reason;
        EXPECT_THAT(result.reason(), HasSubstr(c.reason));
        EXPECT_EQ(read_text(dir / "f.xml"), "old content") << c.reason;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f.xml"}) << c.reason;
    }
}

TEST(AtomicWriter, RealFailuresAreReportedWithoutTouchingAnything) {
    TempDir dir;
    fs::create_directories(dir / "sub");
    auto result = corvane::core::write_file_atomic(dir / "missing" / "f.xml", "x");
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.reason(), HasSubstr("f.xml"));
    result = corvane::core::write_file_atomic(dir / "sub", "x");
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.reason(), HasSubstr("it is a folder"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

// A set is replaced whole or not at all: a failure at any step leaves every file with its
// previous bytes, removes a file that did not exist before, and leaves nothing else behind.
TEST(AtomicWriter, ASetOfFilesIsReplacedWholeOrNotAtAll) {
    const struct {
        WriteStep step;
        const char* file; // the file whose step fails; the folder sync concerns the folder
    } cases[] = {
        {WriteStep::create, "b.bin"}, {WriteStep::write, "c.bin"},  {WriteStep::sync, "a.bin"},
        {WriteStep::close, "c.bin"},  {WriteStep::backup, "b.bin"}, {WriteStep::rename, "a.bin"},
        {WriteStep::rename, "c.bin"}, // the two before it are already in place
        {WriteStep::sync_folder, ""},
    };
    for (const auto& c : cases) {
        const std::string where = std::to_string(static_cast<int>(c.step)) + " " + c.file;
        TempDir dir;
        write_text(dir / "a.bin", "old a");
        write_text(dir / "b.bin", "old b"); // c.bin is new
        const std::array<FileContent, 3> files{
            {{dir / "a.bin", "new a"}, {dir / "b.bin", "new b"}, {dir / "c.bin", "new c"}}};
        FailStep fail(c.step, c.file);
        const auto result = corvane::core::write_files_atomic(files);
        EXPECT_FALSE(result.ok()) << where;
        EXPECT_THAT(result.reason(), HasSubstr(*c.file ? c.file : "folder")) << where;
        EXPECT_THAT(result.reason(), Not(HasSubstr("could not be put back"))) << where;
        EXPECT_EQ(read_text(dir / "a.bin"), "old a") << where;
        EXPECT_EQ(read_text(dir / "b.bin"), "old b") << where;
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.bin", "b.bin"})) << where;
    }

    TempDir dir;
    write_text(dir / "a.bin", "old a");
    const std::array<FileContent, 2> files{{{dir / "a.bin", "new a"}, {dir / "c.bin", "new c"}}};
    ASSERT_TRUE(corvane::core::write_files_atomic(files));
    EXPECT_EQ(read_text(dir / "a.bin"), "new a");
    EXPECT_EQ(read_text(dir / "c.bin"), "new c");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.bin", "c.bin"}));
}

TEST(ReadFile, AFileThatMayBeAbsent) {
    TempDir dir;
    const std::string big(100000, 'x'); // more than one read of the page cache's usual size
    write_text(dir / "small.xml", "<a/>");
    write_text(dir / "big.xml", big);
    // Nothing there, as a stat would say: no such name, or a file where a folder should be.
    for (const fs::path& absent : {dir / "none.xml", dir / "small.xml" / "inner.xml"}) {
        const auto read = corvane::core::read_file_bytes_if_present(absent);
        ASSERT_TRUE(read) << absent << ": " << read.reason();
        EXPECT_FALSE(read->has_value()) << absent;
    }
    // Something there that is not a file is a failure, with the reason.
    const auto folder = corvane::core::read_file_bytes_if_present(dir.path());
    EXPECT_FALSE(folder);
    for (const auto& [name, bytes] :
         {std::pair{"small.xml", std::string("<a/>")}, std::pair{"big.xml", big}}) {
        const auto read = corvane::core::read_file_bytes_if_present(dir / name);
        ASSERT_TRUE(read && read->has_value()) << name;
        EXPECT_EQ(std::string_view((*read)->data.get(), (*read)->size), bytes) << name;
    }
}

#ifdef __linux__
TEST(ReadFile, AFileLongerThanItsStatedSizeIsReadToItsEnd) {
    // The kernel's status files state a size of 0 and hold more: the read goes on to the end.
    const auto read = corvane::core::read_file_bytes("/proc/self/status");
    ASSERT_TRUE(read) << read.reason();
    const std::string_view text(read->data.get(), read->size);
    EXPECT_THAT(std::string(text), HasSubstr("Name:"));
    EXPECT_THAT(std::string(text), HasSubstr("VmRSS")); // well past the first few bytes
    EXPECT_EQ(text.back(), '\n');
}
#endif

TEST(ReadFile, ReportsTheFileAndTheReason) {
    TempDir dir;
    const auto none = corvane::core::read_file(dir / "none.xml");
    EXPECT_FALSE(none);
    EXPECT_THAT(none.reason(), HasSubstr("none.xml"));
    EXPECT_THAT(none.reason(), HasSubstr("No such file"));
    EXPECT_FALSE(corvane::core::read_file(dir.path()));
}

#ifndef _WIN32
// A reader told not to follow links refuses one in the file's own place, whatever it points
// to; the folders on the way are followed, as everywhere.
TEST(ReadFile, ALinkIsRefusedWhenLinksAreNotFollowed) {
    using corvane::core::Links;
    TempDir dir;
    write_text(dir / "real" / "file.xml", "<a/>");
    fs::create_symlink(dir / "real" / "file.xml", dir / "to_file.xml");
    fs::create_symlink(dir / "real", dir / "to_folder");
    fs::create_symlink(dir / "gone.xml", dir / "dangling.xml");
    for (const char* name : {"to_file.xml", "to_folder", "dangling.xml"}) {
        const auto read = corvane::core::read_file(dir / name, 1000, Links::refuse);
        EXPECT_FALSE(read) << name;
        EXPECT_THAT(read.reason(), HasSubstr(std::string(name) + ": it is a link")) << name;
    }
    const auto through_folder =
        corvane::core::read_file(dir / "to_folder" / "file.xml", 1000, Links::refuse);
    ASSERT_TRUE(through_folder) << through_folder.reason();
    EXPECT_EQ(*through_folder, "<a/>");
    EXPECT_EQ(corvane::core::read_file(dir / "to_file.xml", 1000, Links::follow).value(), "<a/>");
}

namespace {

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Who may read what the writers leave: a replaced file keeps its mode, whatever the umask, but
// one that may hold a secret never stays readable by group or others; a new file that may hold a
// secret is the owner's alone; any other new file follows the umask. A link in the file's place
// is replaced by the file, which takes nothing from what the link points to, nor changes it.
TEST(AtomicWriter, ModesOfWhatIsWritten) {
    using corvane::core::FileAccess;
    struct Writer {
        const char* what;
        const char* file; // relative to the folder
        bool secret;
        std::function<bool(const fs::path& dir)> write;
    };
    const Writer writers[] = {
        {"a plain file", "plain.xml", false,
         [](const fs::path& d) {
             return corvane::core::write_file_atomic(d / "plain.xml", "x").ok();
         }},
        {"a private file", "private.xml", true,
         [](const fs::path& d) {
             return corvane::core::write_file_atomic(d / "private.xml", "x", FileAccess::owner_only)
                 .ok();
         }},
        {"a set of files", "a.xml", false,
         [](const fs::path& d) {
             const std::array<FileContent, 2> set{{{d / "a.xml", "a"}, {d / "b.xml", "b"}}};
             return corvane::core::write_files_atomic(set).ok();
         }},
        {"the settings of a project", "ParGen.xml", true,
         [](const fs::path& d) {
             return corvane::core::ParGenModel().save(d / "ParGen.xml").ok();
         }},
        {"the bank files", "bin/bank2.bin", true,
         [](const fs::path& d) {
             return corvane::core::write_bank_files(d, corvane::core::BankImages{}).ok();
         }},
    };
    enum class Before { none, group_readable, read_only, link_to_world_readable };
    const struct {
        Before before;
        const char* what;
    } befores[] = {{Before::none, "new"},
                   {Before::group_readable, "replacing a 0640 file"},
                   {Before::read_only, "replacing a 0400 file"},
                   {Before::link_to_world_readable, "replacing a link to a 0644 file"}};
    for (const Writer& w : writers) {
        for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
            for (const auto& b : befores) {
                TempDir dir;
                const fs::path target = dir / w.file;
                const fs::path elsewhere = dir / "elsewhere.xml";
                if (b.before == Before::link_to_world_readable) {
                    write_text(elsewhere, "old");
                    fs::permissions(elsewhere, fs::perms(0644), fs::perm_options::replace);
                    fs::create_directories(target.parent_path());
                    fs::create_symlink(elsewhere, target);
                } else if (b.before != Before::none) {
                    write_text(target, "old");
                    fs::permissions(target, fs::perms(b.before == Before::read_only ? 0400 : 0640),
                                    fs::perm_options::replace);
                }
                const mode_t before = ::umask(mask);
                const bool written = w.write(dir.path());
                ::umask(before);
                ASSERT_TRUE(written) << w.what << ", " << b.what;
                const mode_t as_new = w.secret ? 0600 : (0666 & ~mask);
                const mode_t expected = b.before == Before::group_readable
                                            ? (w.secret ? 0600 : 0640)
                                        : b.before == Before::read_only ? 0400
                                                                        : as_new;
                EXPECT_EQ(mode_of(target), expected)
                    << w.what << ", " << b.what << ", umask 0" << std::oct << mask;
                if (b.before == Before::link_to_world_readable) {
                    EXPECT_FALSE(fs::is_symlink(target)) << w.what;
                    EXPECT_EQ(read_text(elsewhere), "old") << w.what;
                    EXPECT_EQ(mode_of(elsewhere), 0644u) << w.what;
                }
            }
        }
    }
}

} // namespace
#endif
