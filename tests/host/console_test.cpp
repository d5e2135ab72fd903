#include "host/console.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/recordingconsole.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

constexpr std::int64_t kMarch5th2024At140709 = 1709647629LL * 1'000'000'000;  // UTC
constexpr std::uintmax_t k16MiB = 16u * 1024u * 1024u;
const std::string kSeparatorLine =
    "03-05-2024 14:07:09 > \n\n------------------------------------------------------------\n\n";


class ConsoleLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    fs::path LogFile() const { return dir_ / "logs" / "console.log"; }

    testsupport::FakeClock clock_{kMarch5th2024At140709};
    testfiles::LogFolder dir_;
};

TEST_F(ConsoleLogTest, NothingIsLoggedBeforeTheFirstConsole) {
    WriteConsoleLog("too early");
    EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(ConsoleLogTest, FirstConsoleWritesASeparatorAndSwitchesTheLogOn) {
    {
        testfiles::RecordingConsole console;
        EXPECT_EQ(ReadFile(LogFile()), kSeparatorLine);
        WriteConsoleLog("hello");
    }
    WriteConsoleLog("still on after the console is gone");
    EXPECT_EQ(ReadFile(LogFile()), kSeparatorLine + "03-05-2024 14:07:09 > hello\n" +
                                       "03-05-2024 14:07:09 > still on after the console is gone\n");
}

TEST_F(ConsoleLogTest, EveryConsoleAddsASeparator) {
    testfiles::RecordingConsole first;
    testfiles::RecordingConsole second;
    EXPECT_EQ(ReadFile(LogFile()), kSeparatorLine + kSeparatorLine);
}

TEST_F(ConsoleLogTest, LogOfExactly16MiBIsKept) {
    WriteFile(LogFile(), "start");
    fs::resize_file(LogFile(), k16MiB);
    testfiles::RecordingConsole console;
    EXPECT_EQ(fs::file_size(LogFile()), k16MiB + kSeparatorLine.size());
    std::ifstream in(LogFile(), std::ios::binary);
    char head[6] = {};
    in.read(head, 5);
    EXPECT_STREQ(head, "start");
}

TEST_F(ConsoleLogTest, LogAbove16MiBIsEmptiedWithoutASeparator) {
    WriteFile(LogFile(), "start");
    fs::resize_file(LogFile(), k16MiB + 1);
    testfiles::RecordingConsole console;
    EXPECT_EQ(fs::file_size(LogFile()), 0u);
    WriteConsoleLog("fresh");
    EXPECT_EQ(ReadFile(LogFile()), "03-05-2024 14:07:09 > fresh\n");
}

TEST_F(ConsoleLogTest, LineIsDroppedWhenTheFileCannotBeOpened) {
    fs::remove(dir_ / "logs");
    testfiles::RecordingConsole console;
    WriteConsoleLog("lost");
    EXPECT_FALSE(fs::exists(dir_ / "logs"));
}

TEST_F(ConsoleLogTest, TimeStampFollowsTheLocalClock) {
    testfiles::RecordingConsole console;
    clock_.AdvanceMs(((10 * 60 + 2) * 60 + 51) * 1000);  // to 00:10:00 the next day
    WriteConsoleLog("later");
    EXPECT_EQ(ReadFile(LogFile()), kSeparatorLine + "03-06-2024 00:10:00 > later\n");
}

TEST_F(ConsoleLogTest, StateQueriesAnswerZeroByDefault) {
    testfiles::RecordingConsole console;
    CONSOLE& base = console;
    EXPECT_EQ(base.GetState(), 0);
    EXPECT_EQ(base.GetSubState(), 0);
}

}  // namespace
