#include "core/common/file_stamp.h"

#include "core/common/result.h"
#include "core/common/text_table.h"
#include "test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

TEST(FileStamp, SeesEveryChangeOfTheBytesAndOnlyThat) {
    const struct {
        const char* what;
        std::optional<std::string> at_load; // none: no file
        std::function<void(const fs::path&)> then;
        bool changed;
    } cases[] = {
        {"untouched", "<Par_Gen/>", [](const fs::path&) {}, false},
        {"written again with the same bytes", "<Par_Gen/>",
         [](const fs::path& p) { test::write_text(p, "<Par_Gen/>"); }, false},
        {"only its time changed", "<Par_Gen/>",
         [](const fs::path& p) {
             fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(24));
         },
         false},
        {"one byte changed, same size", "<Par_Gen>1</Par_Gen>",
         [](const fs::path& p) { test::write_text(p, "<Par_Gen>2</Par_Gen>"); }, true},
        {"emptied", "<Par_Gen/>", [](const fs::path& p) { test::write_text(p, ""); }, true},
        {"gone", "<Par_Gen/>", [](const fs::path& p) { fs::remove(p); }, true},
        {"appeared", std::nullopt, [](const fs::path& p) { test::write_text(p, "<Par_Gen/>"); },
         true},
        {"still not there", std::nullopt, [](const fs::path&) {}, false},
        {"a folder now", "<Par_Gen/>",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         true},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "ParGen.xml";
        if (c.at_load) test::write_text(file, *c.at_load);
        const FileStamp stamp = FileStamp::take(file);
        c.then(file);
        EXPECT_EQ(stamp.changed(file), c.changed) << c.what;
        EXPECT_FALSE(FileStamp().changed(file)) << c.what << ": a stamp never taken";
    }
}

TEST(FileStamp, TheQuestionNamesTheFilesThatChanged) {
    TextTable texts;
    texts.Build_Text_Table();
    test::TempDir dir;
    const fs::path dali = dir / "DALI_Access.xml";
    const fs::path dali2 = dir / "DALI2_Access.xml";
    test::write_text(dali, "<DALI_Access/>");
    const FileStamp dali_stamp = FileStamp::take(dali);
    const FileStamp dali2_stamp = FileStamp::take(dali2);
    EXPECT_EQ(overwrite_question(texts, {{dali, dali_stamp}, {dali2, dali2_stamp}}), std::nullopt);
    test::write_text(dali2, "<DALI2_Access/>");
    EXPECT_EQ(overwrite_question(texts, {{dali, dali_stamp}, {dali2, dali2_stamp}}),
              fill_marks(texts[5040], {"DALI2_Access.xml"}));
    test::write_text(dali, "<DALI_Access></DALI_Access>");
    EXPECT_EQ(overwrite_question(texts, {{dali, dali_stamp}, {dali2, dali2_stamp}}),
              "Changed on disk since this window read it, for example by an import: "
              "DALI_Access.xml, DALI2_Access.xml. Overwrite with what the window shows? No goes "
              "back to the window; Cancel then keeps what is on disk.");
}

} // namespace
} // namespace corvane::core
