/*
 * Sends messages through LogMessage and the FormatString functions, then reads the log files back
 * to check the prefix, the filtering by level, the cutting of long lines, the rotation and the
 * overflow reports. A tag such as @W or @P is weighed against the current level, which an @L
 * message changes for the messages after it. The level and the open file persist between calls, so
 * the table tests reset the log and delete its file before each case. A fake clock and a temporary
 * folder make names and prefixes predictable.
 */
#include "host/errorlog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/errorlog_local.h"
#include "platform/win32/kernel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// Nanoseconds since the Unix epoch. The second value is one second past midnight of the following
// day, which gives the log a new file name.
constexpr std::int64_t kMarch5th2024At140709 = 1709647629LL * 1'000'000'000;  // UTC
constexpr std::int64_t kMarch6th2024At000001 = 1709683201LL * 1'000'000'000;

// A missing file gives an empty list, which the tests use to show that nothing was logged. Line
// ends are dropped, so a check of the final newline has to read the raw file.
std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh working folder with "logs", a fixed UTC clock and the log as at start.
class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected dates and times are in UTC; tzset makes the C library take over the changed
        // variable.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    // The process id, padded to at least four digits, is part of the name, so the expected name
    // has to be built at run time.
    static std::string Name(const char* date) {
        char name[64];
        std::snprintf(name, sizeof name, "error_%s_%04u.log", date, static_cast<unsigned>(GetCurrentProcessId()));
        return name;
    }
    fs::path LogFile(const char* date = "20240305") const { return dir_ / "logs" / Name(date); }
    std::vector<std::string> Lines() const { return ReadLines(LogFile()); }
    // Holds the id of the calling thread, so it matches only lines logged from that same thread.
    static std::string Prefix() {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "05.03.2024 14:07:09 %05u ", static_cast<unsigned>(GetCurrentThreadId()));
        return prefix;
    }

    // Declared before dir_, so the time is already fixed when the folder is made and stays fixed
    // until the folder is gone.
    testsupport::FakeClock clock_{kMarch5th2024At140709};
    testfiles::LogFolder dir_;
};

TEST_F(ErrorLogTest, LineCarriesDateTimeThreadAndMessage) {
    LogMessage("Loaded %d of %s", 42, "tables");
    ASSERT_EQ(Lines(), std::vector<std::string>{Prefix() + "Loaded 42 of tables"});
    EXPECT_EQ(ReadFile(LogFile()).back(), '\n');
}

TEST_F(ErrorLogTest, TagsAtTheDefaultLevel) {
    // Only the P line is missing, as at level 2 in the table of levels below. The B of @BASEIFACE
    // is none of the known tags, so that line is written.
    LogMessage("@WFile not found %s", "a.dat");
    LogMessage("@PWORLDHOST Connect to %i, %i", 1, 2);
    LogMessage("@BASEIFACE: Failed to save IFACE settings");
    LogMessage("@EBroken");
    LogMessage("@FFatal");
    LogMessage("untagged");
    EXPECT_EQ(Lines(), (std::vector<std::string>{Prefix() + "@WFile not found a.dat",
                                                  Prefix() + "@BASEIFACE: Failed to save IFACE settings",
                                                  Prefix() + "@EBroken", Prefix() + "@FFatal",
                                                  Prefix() + "untagged"}));
}

TEST_F(ErrorLogTest, LevelTagIsWrittenAndRaisesTheLevel) {
    // Dropped for good: raising the level afterwards doesn't bring back earlier messages.
    LogMessage("@PBefore");
    LogMessage("@L3");
    LogMessage("@PAfter");
    EXPECT_EQ(Lines(), (std::vector<std::string>{Prefix() + "@L3", Prefix() + "@PAfter"}));
}

TEST_F(ErrorLogTest, MinimumLevelOfEachTag) {
    // For each level: whether W, E, F, P, an untagged line and an unknown tag are written.
    struct Case {
        // The rows give each tag's threshold: F needs level 0, E needs 1, W and untagged lines
        // need 2, and P needs 3. An unknown tag is written even at -1.
        const char* setLevel;
        bool w, e, f, p, untagged, other;
    };
    const Case cases[] = {
        {"@L-1", false, false, false, false, false, true},
        {"@L0", false, false, true, false, false, true},
        {"@L1", false, true, true, false, false, true},
        {"@L2", true, true, true, false, true, true},
        {"@L3", true, true, true, true, true, true},
        {"@L 7", true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        // Restores the default level and makes the next message open the file anew. Without it,
        // lines would go on into the deleted file and the read would find nothing.
        ResetErrorLog();
        fs::remove(LogFile());
        LogMessage("%s", "start");  // a fixed first line, whatever the level is
        LogMessage(c.setLevel);
        LogMessage("@Ww");
        LogMessage("@Ee");
        LogMessage("@Ff");
        LogMessage("@Pp");
        LogMessage("untagged");
        LogMessage("@Xother");
        std::vector<std::string> want{Prefix() + "start", Prefix() + c.setLevel};
        if (c.w) want.push_back(Prefix() + "@Ww");
        if (c.e) want.push_back(Prefix() + "@Ee");
        if (c.f) want.push_back(Prefix() + "@Ff");
        if (c.p) want.push_back(Prefix() + "@Pp");
        if (c.untagged) want.push_back(Prefix() + "untagged");
        if (c.other) want.push_back(Prefix() + "@Xother");
        EXPECT_EQ(Lines(), want) << "after " << c.setLevel;
    }
}

TEST_F(ErrorLogTest, LevelNumberParsing) {
    // The probes pass from level 0 (F), 1 (E), 2 (W) and 3 (P) up.
    struct Case {
        const char* tag;
        // The count is the level plus one, kept within 0 to 4. Spaces and a plus sign before the
        // number are accepted and text after it is ignored, so "12junk" counts as 12. No number at
        // all means level 0, which lets one probe through. Numbers too big for an int still act as
        // very high or very low levels.
        int probesWritten;
    };
    const Case cases[] = {
        {"@L3", 4},   {"@L  +3", 4}, {"@L12junk", 4}, {"@L1", 2},       {"@L-1", 0},
        {"@L", 1},    {"@Labc", 1},  {"@L 0", 1},     {"@L99999999999", 4}, {"@L-99999999999", 0},
    };
    for (const Case& c : cases) {
        ResetErrorLog();
        fs::remove(LogFile());
        LogMessage(c.tag);
        LogMessage("@Fprobe");
        LogMessage("@Eprobe");
        LogMessage("@Wprobe");
        LogMessage("@Pprobe");
        // One is taken off for the @L line itself, which is written at every level, even after
        // "@L-1".
        EXPECT_EQ(static_cast<int>(Lines().size()) - 1, c.probesWritten) << c.tag;
    }
}

TEST_F(ErrorLogTest, LongLinesAreCutAt1023Characters) {
    std::string text(2000, 'x');
    LogMessage("%s", text.c_str());
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The limit includes the prefix: with a five-digit thread id that is 26 characters, which
    // leaves 997 of the 2000 x's.
    EXPECT_EQ(lines[0].size(), 1023u);
    EXPECT_EQ(lines[0].substr(0, Prefix().size()), Prefix());
}

TEST_F(ErrorLogTest, FirstOpenRotatesOlderFilesOfTheSameName) {
    const fs::path log = LogFile();
    WriteFile(log, "old0\n");
    for (int n = 1; n <= 4; ++n) WriteFile(log.string() + std::to_string(n), "old" + std::to_string(n) + "\n");

    LogMessage("new");
    EXPECT_EQ(Lines(), std::vector<std::string>{Prefix() + "new"});
    // Each file moves up by one number. The former "4" has no place left and is lost, so five
    // files remain and no "5" appears.
    EXPECT_EQ(ReadFile(log.string() + "1"), "old0\n");
    EXPECT_EQ(ReadFile(log.string() + "2"), "old1\n");
    EXPECT_EQ(ReadFile(log.string() + "3"), "old2\n");
    EXPECT_EQ(ReadFile(log.string() + "4"), "old3\n");
    EXPECT_FALSE(fs::exists(log.string() + "5"));

    LogMessage("second");  // the open file is kept: no second rotation
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_EQ(ReadFile(log.string() + "1"), "old0\n");
}

TEST_F(ErrorLogTest, RotationSkipsMissingGenerations) {
    const fs::path log = LogFile();
    WriteFile(log, "old0\n");
    // The gap at "1" doesn't stop the shift: "2" still moves to "3", and the unnumbered file fills
    // "1".
    WriteFile(log.string() + "2", "old2\n");
    LogMessage("new");
    EXPECT_EQ(ReadFile(log.string() + "1"), "old0\n");
    EXPECT_FALSE(fs::exists(log.string() + "2"));
    EXPECT_EQ(ReadFile(log.string() + "3"), "old2\n");
}

TEST_F(ErrorLogTest, UnopenableLogDropsLinesAndReopenDoesNotRotate) {
    fs::remove(dir_ / "logs");
    LogMessage("lost");  // the first open fails: the line is gone, rotation is done
    EXPECT_FALSE(fs::exists(dir_ / "logs"));

    // The next day the folder exists with a file of the new name already in it.
    clock_.SetWallClockUnixNs(kMarch6th2024At000001);
    fs::create_directory(dir_ / "logs");
    const fs::path log = LogFile("20240306");
    WriteFile(log, "earlier\n");
    // Rotation belongs to the first open, which was used up by the failed attempt above. The new
    // day's file is therefore appended to and keeps its earlier line.
    LogMessage("kept");
    std::vector<std::string> lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier");
    // The first 20 characters are the date and time; the thread id comes after them.
    EXPECT_EQ(lines[1].substr(0, 20), "06.03.2024 00:00:01 ");
    EXPECT_FALSE(fs::exists(log.string() + "1"));
}

TEST_F(ErrorLogTest, LinesFromManyThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) LogMessage("thread %d line %03d %s", t, i, "....................");
        });
    for (std::thread& thread : threads) thread.join();

    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // Threads may interleave in any order, but each logs its own lines one after another, so the
    // numbers seen for one thread must run 0, 1, 2 and so on without a gap.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        std::size_t at = line.find("thread ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]++) << line;
        // The dots end every message, so a line that was cut short or mixed with another would
        // fail here.
        EXPECT_EQ(line.substr(line.size() - 20), "....................") << line;
    }
}

TEST_F(ErrorLogTest, FormatStringAtItsSizeLimit) {
    struct Case {
        const char* text;
        int size;
        // The answer is the full length of the text, even when that equals the size: "abcdefgh"
        // answers 8 though only 7 characters are stored. A longer text answers 0, as an empty one
        // does, so 0 alone doesn't mean an overflow.
        int result;
        const char* stored;
        bool logged;
    };
    const Case cases[] = {
        {"abcdefg", 8, 7, "abcdefg", false},
        {"abcdefgh", 8, 8, "abcdefg", false},  // exactly size: fits, loses its last character
        {"abcdefghi", 8, 0, "abcdefg", true},
        {"a much longer text", 8, 0, "a much ", true},
        {"", 1, 0, "", false},
        {"x", 1, 1, "", false},
        {"xy", 1, 0, "", true},
    };
    for (const Case& c : cases) {
        ResetErrorLog();
        fs::remove(LogFile());
        char buffer[16];
        // The buffer is larger than any tested size, so buffer[c.size] exists and keeps its '#'
        // unless the call writes too far.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(FormatString(buffer, c.size, "%s", c.text), c.result) << c.text;
        EXPECT_STREQ(buffer, c.stored) << c.text;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the size for " << c.text;
        std::vector<std::string> lines = Lines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u) << c.text;
            EXPECT_EQ(lines[0], Prefix() + "GAMEMISC : Bufferoverflow caught. Format: \"%s\". Recieved: \"" + c.stored +
                                    "\". Size: " + std::to_string(c.size) + ".");
        } else {
            EXPECT_TRUE(lines.empty()) << c.text;
        }
    }
}

// FormatStringV takes a va_list, which only a variadic function can build from plain arguments.
void FormatThroughList(char* buffer, int size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    FormatStringV(buffer, size, format, args);
    va_end(args);
}

TEST_F(ErrorLogTest, FormatStringVTerminatesAndReportsOverflow) {
    char buffer[8];
    // Size 6 holds five characters and the terminator, so "12-34" just fits; "123-456" below has
    // seven and is cut to "123-4".
    FormatThroughList(buffer, 6, "%d-%d", 12, 34);
    EXPECT_STREQ(buffer, "12-34");
    EXPECT_TRUE(Lines().empty());

    FormatThroughList(buffer, 6, "%d-%d", 123, 456);
    EXPECT_STREQ(buffer, "123-4");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], Prefix() + "GAMEMISC : Bufferoverflow caught. Format: \"%d-%d\". Recieved: \"123-4\". Size: 6.");
}

TEST_F(ErrorLogTest, FormatStringRefusesAnEmptyBuffer) {
    char buffer[4] = {'#', '#', '#', '#'};
    // With size 0 there is no room even for the terminator, so the call answers 0 and leaves the
    // buffer as it was.
    EXPECT_EQ(FormatString(buffer, 0, "%s", "x"), 0);
    EXPECT_EQ(buffer[0], '#');
}

}  // namespace
