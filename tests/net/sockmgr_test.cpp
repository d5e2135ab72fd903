/*
 * Checks that SOCKMGR starts and cleans up Winsock in matching pairs, whatever order Start and
 * Cleanup are called in. The evidence is a set of call counters in platform::testing that live
 * outside the record and outlast it, so the fixture resets them on both sides of a test. A record
 * counts as started only once version 2.2 has been granted, and only then does Cleanup reach
 * Winsock.
 */
#include "net/sockmgr.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/testing.h"
#include "tests/support/logfolder.h"

namespace {

// Failed starts are logged: keep the log inside a fresh folder of the test's own.
class SockMgrTest : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::ResetWinsock(); }
    void TearDown() override { platform::testing::ResetWinsock(); }

    int owner = 0;

private:
    testfiles::LogFolder logs_;
};

TEST_F(SockMgrTest, ConstructionLeavesItStoppedAndZeroed) {
    SOCKMGR record(&owner);
    EXPECT_FALSE(record.IsStarted());
    EXPECT_EQ(record.GetOwner(), &owner);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record.GetStartupData());
    // ASSERT stops at the first byte that is not zero, so a failure names one offset instead of
    // flooding the output.
    for (std::size_t i = 0; i < sizeof(WSADATA); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 0);
}

TEST_F(SockMgrTest, StartingTwiceStartsWinsockOnce) {
    SOCKMGR record(&owner);
    EXPECT_TRUE(record.Start());
    EXPECT_TRUE(record.IsStarted());
    EXPECT_EQ(record.GetStartupData().wVersion, 0x0202);
    EXPECT_TRUE(record.Start());
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 1);

    record.Cleanup();
    EXPECT_FALSE(record.IsStarted());
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
    record.Cleanup();  // already clean
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
}

TEST_F(SockMgrTest, NeverStartedCleanupCallsNoWinsock) {
    SOCKMGR record(nullptr);
    record.Cleanup();
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 0);
    EXPECT_FALSE(record.IsStarted());
}

TEST_F(SockMgrTest, AnyVersionButTwoTwoStaysNotStarted) {
    // Four of the five values have one byte equal to 2, such as 0x0102 and 0x0200, so a check of
    // just the high or just the low byte would let some through.
    const std::uint16_t versions[] = {0x0101, 0x0102, 0x0201, 0x0002, 0x0200};
    for (std::uint16_t version : versions) {
        platform::testing::ResetWinsock();
        platform::testing::SetWinsockVersion(version);
        SOCKMGR record(&owner);
        EXPECT_FALSE(record.Start()) << std::hex << version;
        EXPECT_FALSE(record.IsStarted()) << std::hex << version;
        record.Cleanup();
        EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 0) << std::hex << version;
    }
}

TEST_F(SockMgrTest, CleanedUpRecordStartsAgain) {
    SOCKMGR record(&owner);
    ASSERT_TRUE(record.Start());
    record.Cleanup();
    EXPECT_TRUE(record.Start());
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 2);
    record.Cleanup();
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 2);
}

}  // namespace
