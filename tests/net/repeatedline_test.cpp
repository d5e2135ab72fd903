#include "net/repeatedline.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/logfolder.h"

namespace {

std::size_t repeatedline_test_Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// A line that comes with every datagram is written once a second; what was left out is
// counted when the line comes again after its second, or when the owner flushes.
TEST(RepeatedLine, OnceASecondWithTheCountOfWhatWasLeftOut) {
    testfiles::LogFolder logs;
    REPEATEDLINE line("junk line");
    EXPECT_TRUE(line.Allow(5000));
    for (std::uint32_t t = 5001; t < 6000; t += 10) EXPECT_FALSE(line.Allow(t)) << t;
    EXPECT_EQ(line.Skipped(), 100u);
    line.Flush(5999);  // its second has not passed
    EXPECT_EQ(repeatedline_test_Count(logs.ErrorLog(), "junk line (repeated"), 0u);
    EXPECT_TRUE(line.Allow(6000));
    EXPECT_EQ(repeatedline_test_Count(logs.ErrorLog(), "junk line (repeated 100 times)"), 1u);
    EXPECT_EQ(line.Skipped(), 0u);

    // Repeats that stop are counted by the next flush past their second.
    EXPECT_FALSE(line.Allow(6500));
    EXPECT_FALSE(line.Allow(6600));
    line.Flush(7000);
    EXPECT_EQ(repeatedline_test_Count(logs.ErrorLog(), "junk line (repeated 2 times)"), 1u);
    line.Flush(9000);
    line.Flush(9000, true);
    EXPECT_EQ(repeatedline_test_Count(logs.ErrorLog(), "junk line (repeated"), 2u) << "nothing more to count";
}

TEST(RepeatedLine, TheClockWrappingIsNoSilence) {
    testfiles::LogFolder logs;
    REPEATEDLINE line("wrap line");
    EXPECT_TRUE(line.Allow(0xFFFFFF00u));
    EXPECT_FALSE(line.Allow(0x00000010u));  // 272 ms later across the wrap
    EXPECT_TRUE(line.Allow(0x00000400u));
    line.Flush(0, true);
    EXPECT_EQ(repeatedline_test_Count(logs.ErrorLog(), "wrap line (repeated 1 times)"), 1u);
}

}  // namespace
