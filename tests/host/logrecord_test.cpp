/*
 * Exercises LogRecord, which collects streamed values and has written them as one line by the time
 * it is destroyed, provided its level passes the module level it is given by pointer. The blocks
 * and single statements around the records therefore decide when a line appears. The fixture sets
 * the clock and reads the game log back, closing it first so that buffered lines are included. The
 * last test takes the module level from the configuration manager instead of a local variable.
 */
#include "host/logrecord.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/configmanager.h"
#include "platform/win32/kernel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"

namespace fs = std::filesystem;

namespace {

// Seconds since 1970 scaled to nanoseconds. The second constant lies 6405 seconds later, which is
// 1:46:45, so 22:13:20 becomes 00:00:05 on the next day.
constexpr std::int64_t kNov14th2023At221320 = 1'700'000'000LL * 1'000'000'000;  // UTC
constexpr std::int64_t kNov15th2023At000005 = 1'700'006'405LL * 1'000'000'000;

// Pads to at least five digits; longer ids print in full. It gives the id of the calling thread,
// so expected names and lines must be built on the thread that logs.
std::string ThreadId() { return fmt::format("{:05}", static_cast<unsigned>(GetCurrentThreadId())); }

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts how often it was formatted, to show that disabled records format nothing.
struct Probe {
    // A pointer, because the output operator receives the probe as const and must still count in
    // the test's own variable.
    int* formatted;
};
std::ostream& operator<<(std::ostream& out, const Probe& probe) {
    ++*probe.formatted;
    return out << "probe";
}

class LogRecordTest : public ::testing::Test {
protected:
    fs::path GameLogPath(const char* date = "20231114") const {
        return dir_ / "logs" / ("game_" + std::string(date) + "_" + ThreadId() + ".log");
    }
    // Gives an empty string when no file exists, so a case that logs nothing can be compared like
    // the others. A record written after this call has to open the log again.
    std::string GameLog(const char* date = "20231114") {
        ResetGameLog();  // closes it, so buffered records reach the disk
        if (!fs::exists(GameLogPath(date))) return "";
        return testfiles::ReadFile(GameLogPath(date));
    }

    // The clock comes first, so that the game log is closed while it still stands.
    testsupport::FakeClock clock_{kNov14th2023At221320};
    testfiles::GameLogFolder dir_;
};

TEST_F(LogRecordTest, LineHoldsDateTimeThreadLetterAndText) {
    const std::int32_t level = 2;
    { LogRecord(2, &level) << "Texture " << 42 << " missing"; }
    ASSERT_TRUE(fs::exists(GameLogPath())) << "the file is named by the day and the thread";
    // Reads the file directly: GameLog() would close the log first and so hide a missing flush.
    EXPECT_EQ(testfiles::ReadFile(GameLogPath()), "2023-11-14 22:13:20 " + ThreadId() + " E Texture 42 missing\n")
        << "an error record is flushed at once";
}

TEST_F(LogRecordTest, LevelsAgainstTheModuleSetting) {
    // Module value (INFO 0 … NONE 3) × record level: what is written, with its letter.
    struct Case {
        std::int32_t module;
        std::string letters;
    };
    // A record is written when its level is at least the module value: module 1 drops level 0 and
    // leaves WEP. Values outside the range work by the same comparison, so -1 lets everything
    // through and 7 stops even level 3.
    const Case cases[] = {{0, "IWEP"}, {1, "WEP"}, {2, "EP"}, {3, "P"}, {-1, "IWEP"}, {7, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Each temporary ends with its statement, which gives one line per pass, in rising order
        // of level.
        for (std::int32_t level = 0; level <= 3; ++level) LogRecord(level, &c.module) << "level " << level;
        std::string letters;
        for (const std::string& line : SplitLines(GameLog())) {
            const std::regex pattern("2023-11-14 22:13:20 " + ThreadId() + " ([IWEP]) level ([0-3])");
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
            // The digit in the text picks the expected letter, so "level 2" has to carry E.
            EXPECT_EQ(match[1].str()[0], "IWEP"[std::stoi(match[2].str())]);
            letters += match[1].str();
        }
        EXPECT_EQ(letters, c.letters);
        // Lets the next case start without old lines, as the log is opened for appending. If there
        // is no file, remove just returns false.
        fs::remove(GameLogPath());
    }
}

TEST_F(LogRecordTest, DisabledRecordFormatsNothing) {
    const std::int32_t level = 2;
    int formatted = 0;
    {
        LogRecord record(1, &level);
        EXPECT_FALSE(record.IsEnabled());
        // Streaming into a disabled record is allowed, but the values must be dropped before their
        // own output operators run.
        record << Probe{&formatted} << 12;
    }
    EXPECT_EQ(formatted, 0);
    { LogRecord(2, &level) << Probe{&formatted}; }
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(SplitLines(GameLog()).size(), 1u);
}

TEST_F(LogRecordTest, ExceptionsAndDurations) {
    const std::int32_t level = 0;
    {
        // One nanosecond short of 3 ms: the expected "2ms" shows that durations are cut down, not
        // rounded. The exception contributes its what() text.
        LogRecord(0, &level) << "failed: " << std::runtime_error("no such table") << " after "
                             << std::chrono::nanoseconds(2'999'999);
    }
    EXPECT_EQ(GameLog(), "2023-11-14 22:13:20 " + ThreadId() + " I failed: no such table after 2ms\n");
}

TEST_F(LogRecordTest, AppendsToTheFileOfTheFirstDay) {
    testfiles::WriteFile(GameLogPath(), "earlier run\n");
    const std::int32_t level = 2;
    { LogRecord(2, &level) << "before midnight"; }
    // Midnight passes while the log is open: the line takes the new date, but the file keeps the
    // name it was opened with.
    clock_.SetWallClockUnixNs(kNov15th2023At000005);
    { LogRecord(2, &level) << "after midnight"; }
    EXPECT_FALSE(fs::exists(GameLogPath("20231115")));
    EXPECT_EQ(SplitLines(GameLog()),
              (std::vector<std::string>{"earlier run", "2023-11-14 22:13:20 " + ThreadId() + " E before midnight",
                                        "2023-11-15 00:00:05 " + ThreadId() + " E after midnight"}));
}

TEST_F(LogRecordTest, UnopenableLogLosesTheRecordAndRetries) {
    // Opening now fails. The record is dropped without an exception, and the failure must not be
    // remembered, or the record after the folder's return would be lost too.
    fs::remove(dir_ / "logs");
    const std::int32_t level = 2;
    { LogRecord(2, &level) << "lost"; }
    fs::create_directory(dir_ / "logs");
    { LogRecord(2, &level) << "kept"; }
    EXPECT_EQ(SplitLines(GameLog()), std::vector<std::string>{"2023-11-14 22:13:20 " + ThreadId() + " E kept"});
}

TEST_F(LogRecordTest, RecordsFromSeveralThreadsStayWhole) {
    const std::int32_t level = 0;
    { LogRecord(2, &level) << "opened"; }  // the file is named by the thread that opens it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &level] {
            // The levels cycle through 0 to 3, and module level 0 lets them all through. The
            // lambda holds a reference to level, so the threads must be joined before the test
            // returns.
            for (int i = 0; i < 50; ++i) LogRecord(i % 4, &level) << "thread " << t << " record " << i;
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = SplitLines(GameLog());
    // Four threads with 50 records each, plus the opening line.
    ASSERT_EQ(lines.size(), 201u);
    // Matches any thread id of five or more digits, since the workers' ids differ from the one in
    // the file name.
    const std::regex pattern(R"(2023-11-14 22:13:20 \d{5,} [IWEP] thread [0-3] record \d+)");
    // Starts at 1 to pass over the opening line. The order between threads is left open; only torn
    // or mixed lines fail.
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], pattern)) << lines[i];
}

// The module levels are settings: a loaded value takes effect in every holder at once.
TEST_F(LogRecordTest, ModuleLevelComesFromTheSettings) {
    const std::int32_t* first = RegisterLogLevel("loglevel.test.gpu");
    const std::int32_t* second = RegisterLogLevel("loglevel.test.gpu");
    // Both holders share one value, which is why the test can change the setting once and log
    // through either pointer.
    EXPECT_EQ(first, second);
    const ConfigImpl* setting = GetConfigManager()->Find("loglevel.test.gpu");
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(*setting->GetValueText(), "ERROR");
    EXPECT_EQ(setting->GetRangeText(), "(INFO/WARNING/ERROR/NONE)");
    EXPECT_EQ(setting->GetDescription(), "minimum error level for logging");
    EXPECT_EQ(setting->GetName(), "");

    { LogRecord(0, first) << "hidden"; }
    // The nested keys join with dots into loglevel.test.gpu.
    std::istringstream file("loglevel:\n  test:\n    gpu: INFO\n");
    ASSERT_TRUE(GetConfigManager()->LoadStream(file));
    { LogRecord(0, second) << "shown"; }
    // NONE has the value 3, so level 2 is stopped while level 3 still passes.
    GetConfigManager()->Find("loglevel.test.gpu")->SetText("NONE");
    { LogRecord(2, first) << "hidden too"; }
    { LogRecord(3, first) << "always"; }
    EXPECT_EQ(SplitLines(GameLog()), (std::vector<std::string>{"2023-11-14 22:13:20 " + ThreadId() + " I shown",
                                                               "2023-11-14 22:13:20 " + ThreadId() + " P always"}));
    // The manager is reached through a global function, so the default goes back for whatever runs
    // later in this process, including a repeat of this test, which expects ERROR at its start.
    GetConfigManager()->Find("loglevel.test.gpu")->SetText("ERROR");
}

}  // namespace
