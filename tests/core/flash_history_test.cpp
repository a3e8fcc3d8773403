#include "core/check/flash_history.h"

#include "core/image/compiler.h"
#include "test_project.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class FlashHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = app.path() / "P";
        test::write_text(project / "ParGen.xml", "<Par_Gen/>");
        test::write_text(project / "DALI_Access.xml", "<DALI_Access/>");
        for (int bank = 1; bank <= 3; ++bank)
            test::write_text(bank_path(project, bank), "bank " + std::to_string(bank));
        test::write_text(app / "Ethernet_Update.xml", "<Ethernet_Update/>");
    }

    FlashRecord record(sys_seconds when, std::optional<int> exit_code = 0) const {
        return {project, app / "Ethernet_Update.xml", exit_code, "ended", when};
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const fs::path& p : flash_history(project))
            out.push_back(p.filename().string());
        return out;
    }

    test::TempDir app;
    fs::path project;
    const sys_seconds t0 = sys_days{2026y / December / 14} + 16h + 55min + 3s;
};

TEST_F(FlashHistoryTest, CopyHoldsWhatWasHandedOver) {
    fs::path copy;
    ASSERT_TRUE(record_flash(record(t0, 3), &copy));
    EXPECT_EQ(copy, project / "history" / "2026-12-14T16-55-03Z");
    EXPECT_EQ(names(), std::vector<std::string>{"2026-12-14T16-55-03Z"});
    EXPECT_EQ(test::read_text(copy / "ParGen.xml"), "<Par_Gen/>");
    EXPECT_EQ(test::read_text(copy / "DALI_Access.xml"), "<DALI_Access/>");
    EXPECT_FALSE(fs::exists(copy / "MQTT_Set_Topic.xml")) << "the project has no such file";
    EXPECT_EQ(test::read_text(copy / "bin" / "bank2.bin"), "bank 2");
    EXPECT_EQ(test::read_text(copy / "Ethernet_Update.xml"), "<Ethernet_Update/>");
    EXPECT_EQ(test::read_text(copy / flash_result_file_name), "outcome: ended\nexit code: 3\n");
    EXPECT_EQ(last_flash(project), copy);
}

TEST_F(FlashHistoryTest, KeepsTheLastTwentyInTimeOrder) {
    // Two hand-overs in one second, then enough to push the oldest out.
    ASSERT_TRUE(record_flash(record(t0)));
    ASSERT_TRUE(record_flash(record(t0)));
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(record_flash(record(t0 + seconds(i))));
    const std::vector<std::string> kept = names();
    ASSERT_EQ(kept.size(), flash_history_limit);
    EXPECT_EQ(kept.front(), "2026-12-14T16-55-04Z");
    EXPECT_EQ(kept.back(), "2026-12-14T16-55-23Z");

    test::TempDir other;
    const fs::path p = other.path() / "Q";
    fs::create_directories(p / "history" / "2026-12-14T16-55-03Z");
    fs::create_directories(p / "history" / "2026-12-14T16-55-03Z-10");
    fs::create_directories(p / "history" / "2026-12-14T16-55-03Z-2");
    fs::create_directories(p / "history" / ".incomplete-2026-12-14T17-00-00Z");
    std::vector<std::string> order;
    for (const fs::path& c : flash_history(p))
        order.push_back(c.filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"2026-12-14T16-55-03Z", "2026-12-14T16-55-03Z-2",
                                               "2026-12-14T16-55-03Z-10"}));
}

TEST_F(FlashHistoryTest, FailedCopyIsNeverListedAndLeavesNoDebris) {
    fs::create_directories(project / "history" / ".incomplete-2026-01-01T00-00-00Z" / "bin");
    fs::remove(bank_path(project, 3));
    const WriteResult r = record_flash(record(t0));
    EXPECT_FALSE(r);
    EXPECT_NE(r.reason().find("bank3.bin"), std::string::npos) << r.reason();
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(fs::is_empty(project / "history")) << "earlier and new leftovers are removed";
}

} // namespace
} // namespace corvane::core
