/*
 * Checks CreateLogFile, which starts a file under logs with a fixed header, and WriteLogFile,
 * which appends raw text to it. The fixture sets the clock to one instant, so the header can be
 * compared byte for byte. The tests look at no return value: success and refusal are both judged
 * by what lies on disk afterwards.
 */
#include "host/logfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// 2024-03-05 07:08:09 UTC
constexpr std::int64_t kMarchFifth = 1'709'622'489'000'000'000;

// Time and date are those of kMarchFifth, month first, so the two constants must change together.
const std::string kHeader = std::string(65, '=') + "\n Kelvara Intitialization Logfile\n" + std::string(65, '=') +
                            "\n\n Current Time: 07:08:09\n Current Date: 03-05-2024\n\n";

class LogFileTest : public ::testing::Test {
protected:
    testfiles::LogFolder dir_;
    testsupport::FakeClock clock_{kMarchFifth};
};

TEST_F(LogFileTest, CreateWritesTheHeaderWithUtcTime) {
    CreateLogFile("Init.Log");
    EXPECT_EQ(ReadFile(dir_ / "logs/Init.Log"), kHeader);
}

TEST_F(LogFileTest, CreateEmptiesAnEarlierLog) {
    // Longer than the header, so a file overwritten without being truncated would show leftover x
    // characters.
    WriteFile(dir_ / "logs/Init.Log", std::string(500, 'x'));
    CreateLogFile("Init.Log");
    EXPECT_EQ(ReadFile(dir_ / "logs/Init.Log"), kHeader);
}

TEST_F(LogFileTest, WriteAppendsTextUnchanged) {
    CreateLogFile("Init.Log");
    WriteLogFile("Init.Log", "WinMain: Window created!\r\n");
    WriteLogFile("Init.Log", "no line end");
    WriteLogFile("Init.Log", "");
    EXPECT_EQ(ReadFile(dir_ / "logs/Init.Log"), kHeader + "WinMain: Window created!\r\nno line end");
}

TEST_F(LogFileTest, NullArgumentsDoNothing) {
    WriteFile(dir_ / "logs/Init.Log", "kept");
    CreateLogFile(nullptr);
    WriteLogFile(nullptr, "text");
    WriteLogFile("Init.Log", nullptr);
    EXPECT_EQ(ReadFile(dir_ / "logs/Init.Log"), "kept");
    // A single entry also rules out a file made under some other name by the null calls.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "logs"), fs::directory_iterator()), 1);
}

// ".\logs\" plus the name must stay below 64 characters.
TEST_F(LogFileTest, PathOfSixtyFourCharactersIsRefused) {
    // The prefix has 7 characters: 56 letters give a path of 63, and 57 give 64.
    const std::string longest(63 - 7, 'a');
    const std::string tooLong(64 - 7, 'b');

    CreateLogFile(longest.c_str());
    WriteLogFile(longest.c_str(), "end");
    EXPECT_EQ(ReadFile(dir_ / "logs" / longest), kHeader + "end");

    CreateLogFile(tooLong.c_str());
    WriteLogFile(tooLong.c_str(), "end");
    EXPECT_FALSE(fs::exists(dir_ / "logs" / tooLong));
}

TEST_F(LogFileTest, WithoutLogFolderNothingIsCreated) {
    fs::remove(dir_ / "logs");
    CreateLogFile("Init.Log");
    WriteLogFile("Init.Log", "text");
    EXPECT_FALSE(fs::exists(dir_ / "logs"));
}

TEST_F(LogFileTest, NameThatLeavesTheInstallationIsRefused) {
    // From logs, the first step up is the test folder and the second its parent, where the check
    // looks.
    CreateLogFile("..\\..\\escaped.log");
    WriteLogFile("..\\..\\escaped.log", "text");
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "escaped.log"));
}

}  // namespace
