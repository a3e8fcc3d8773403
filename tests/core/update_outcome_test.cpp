// What the update dialog says once the updater's run is over: the result in the text table's
// words, the flash history copy, and the last lines of the updater's output.

#include "core/common/path_util.h"
#include "core/update/update_outcome.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

// Google Test builds a new fixture for each test, so a text that one test changes in the table,
// such as entry 5051 further down, does not reach the next.
class UpdateOutcomeTest : public ::testing::Test {
protected:
    // SetUp runs before each test body: the table has to be filled before outcome_text takes its
    // words from it.
    void SetUp() override { texts.Build_Text_Table(); }
    TextTable texts;
    // The expected texts pass these paths through utf8_from_path instead of spelling them out,
    // because the separator that operator/ puts in differs between platforms.
    const fs::path updater = fs::path("/opt/corvane") / "Ethernet_Update";
    const fs::path copy = fs::path("/p/Hall 3") / "history" / "2026-12-14T16-55-03Z";
};

TEST_F(UpdateOutcomeTest, EachWayTheRunEndsInItsOwnWords) {
    struct Case {
        ProgramRun run;
        UpdateVerdict verdict;
        std::string result;
    };
    // With StartOutcome::ended the exit code decides: 0 is done, 1 is refused, and 2, 137 and -1
    // are failed. A run that ended without a code counts as failed too, but in a sentence of its
    // own.
    const Case cases[] = {
        {{StartOutcome::ended, 0, {}},
         UpdateVerdict::done,
         "Update done: the updater ended without error."},
        {{StartOutcome::ended, 1, {}},
         UpdateVerdict::refused,
         "The updater refused the update (exit code 1)."},
        {{StartOutcome::ended, 2, {}}, UpdateVerdict::failed, "The updater failed (exit code 2)."},
        {{StartOutcome::ended, 137, {}},
         UpdateVerdict::failed,
         "The updater failed (exit code 137)."},
        {{StartOutcome::ended, -1, {}},
         UpdateVerdict::failed,
         "The updater failed (exit code -1)."},
        {{StartOutcome::ended, std::nullopt, {}},
         UpdateVerdict::failed,
         "The updater ended without an exit code: the update may not be complete."},
        {{StartOutcome::still_running, std::nullopt, {}},
         UpdateVerdict::still_running,
         "The updater is still running after 150 s. The configurator no longer waits for it, "
         "and its result is not known."},
        {{StartOutcome::not_started, std::nullopt, {}},
         UpdateVerdict::not_started,
         "The updater could not be started: " + utf8_from_path(updater)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        UpdateOutcome outcome{c.run, updater, copy, {}};
        const UpdateOutcomeText shown = outcome_text(outcome, texts);
        EXPECT_EQ(shown.verdict, c.verdict);
        EXPECT_EQ(shown.result, c.result);
        // Once a copy path is set, the history line shows it however the run ended, even in the
        // not_started case.
        EXPECT_EQ(shown.history, "Flash history copy: " + utf8_from_path(copy));
        EXPECT_TRUE(shown.output_caption.empty()) << "no output, no caption";
        EXPECT_TRUE(shown.output_lines.empty());
    }
}

TEST_F(UpdateOutcomeTest, NamesWhyNoCopyWasMadeAndShowsTheOutputsLastLines) {
    // The empty copy path makes the history line give a reason. This failure carries only a
    // number, for which outcome_text must find the words; Failure::because below brings its own.
    UpdateOutcome outcome{
        {StartOutcome::not_started, std::nullopt, {}}, updater, {}, Failure{5058}};
    EXPECT_EQ(outcome_text(outcome, texts).history,
              "No flash history copy was made: the updater did not start, so nothing was "
              "handed over.");
    outcome = {{StartOutcome::ended, 1, "checking job\nError: bank2.bin is 600000 bytes\n"},
               updater,
               {},
               Failure::because("cannot create /p/history: Permission denied")};
    const UpdateOutcomeText shown = outcome_text(outcome, texts);
    EXPECT_EQ(shown.history,
              "No flash history copy was made: cannot create /p/history: Permission denied");
    EXPECT_EQ(shown.output_caption, "Last lines of the updater's output:");
    // The line feed that ends the output does not count as the start of a third, empty line.
    EXPECT_EQ(shown.output_lines,
              (std::vector<std::string>{"checking job", "Error: bank2.bin is 600000 bytes"}));

    // The words come from the table, so a language file changes them.
    texts.set(5051, "Aggiornamento rifiutato (codice %d).");
    // The same outcome is put into words again: the table is read at the call, and %d takes the
    // exit code, 1.
    EXPECT_EQ(outcome_text(outcome, texts).result, "Aggiornamento rifiutato (codice 1).");
}

TEST(UpdateOutput, OnlyTheLastLinesAsPlainSafeText) {
    // This must be longer than output_line_length, or the case of the cut line would expect an
    // ellipsis on a line that fits.
    const std::string long_line(200, 'x');
    struct Case {
        const char* name;
        std::string output;
        std::vector<std::string> lines;
    };
    // Blank lines go before the last five are counted: "a\n\nb\n \nc\n\n\n" has seven lines, and
    // counting first would lose the a. A carriage return inside a line starts it over, while one
    // just before the line feed belongs to the line end. In \xC3\x28 the second byte does not
    // continue the first, so only \xC3 is replaced and the "(" stays. The ellipsis comes on top of
    // the limit, so a cut line is one character longer than output_line_length.
    const Case cases[] = {
        {"nothing", "", {}},
        {"only blank lines", "\n  \r\n\t\n", {}},
        {"no line break at the end", "one\ntwo", {"one", "two"}},
        {"the last five of seven", "1\n2\n3\n4\n5\n6\n7\n", {"3", "4", "5", "6", "7"}},
        {"blank lines are not counted", "a\n\nb\n \nc\n\n\n", {"a", "b", "c"}},
        {"CR LF line ends", "first\r\nsecond\r\n", {"first", "second"}},
        {"a progress line keeps what a terminal shows last",
         "writing 10%\rwriting 50%\rwriting 100%\ndone\n",
         {"writing 100%", "done"}},
        {"markup stays text", "<b>bold</b> &amp;\n", {"<b>bold</b> &amp;"}},
        {"tabs become blanks, trailing blanks go", "a\tb  \t\n", {"a b"}},
        {"control characters and stray bytes are replaced",
         std::string("esc\x1b[31mred\x7f\n") + "bad \xC3\x28 \xFF end\n",
         {"esc\xEF\xBF\xBD[31mred\xEF\xBF\xBD", "bad \xEF\xBF\xBD( \xEF\xBF\xBD end"}},
        {"UTF-8 is kept", "Prüfung läuft Ω\n", {"Prüfung läuft Ω"}},
        {"a long line is cut",
         long_line + "\n",
         {std::string(output_line_length, 'x') + "\xE2\x80\xA6"}},
        {"a line of exactly the limit is whole",
         std::string(output_line_length, 'y'),
         {std::string(output_line_length, 'y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(last_output_lines(c.output), c.lines);
    }
}

} // namespace
} // namespace corvane::core
