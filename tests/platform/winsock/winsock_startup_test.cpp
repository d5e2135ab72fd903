/*
 * Checks how WSAStartup settles on a version, how start-ups are balanced by clean-ups, and how the
 * last error is kept for each thread. The state lives in the library for the whole process, so
 * both fixtures reset it before and after every test; otherwise a version or an open start-up set
 * by one test would leak into the next. The version rules run from a table of cases, the rest as
 * single tests.
 */
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/winsock/winsock.h"

namespace {

class Winsock : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::ResetWinsock(); }
    void TearDown() override { platform::testing::ResetWinsock(); }
};

// One row of the version table. MAKEWORD puts the major number in the low byte, so 1.9 is 0x0901
// and 2.2 is 0x0202, and comparing whole words would order them wrongly.
struct VersionCase {
    WORD supported;
    WORD requested;
    int result;
    WORD version;  // negotiated, when the result is 0
};

class WinsockVersion : public ::testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override { platform::testing::ResetWinsock(); }
    void TearDown() override { platform::testing::ResetWinsock(); }
};

TEST_P(WinsockVersion, NegotiatesTheLowerOfRequestedAndSupported) {
    const VersionCase& c = GetParam();
    platform::testing::SetWinsockVersion(c.supported);
    WSADATA data;
    // Fills the struct with a non-zero pattern, so a field the call leaves alone cannot pass for a
    // written one, nor a missing terminator for a present one.
    std::memset(&data, 0xAB, sizeof data);
    EXPECT_EQ(WSAStartup(c.requested, &data), c.result);
    // The highest supported version is reported even when the request is refused.
    EXPECT_EQ(data.wHighVersion, c.supported);
    if (c.result == 0) {
        EXPECT_EQ(data.wVersion, c.version);
        EXPECT_NE(data.szDescription[0], '\0');
        EXPECT_NE(std::memchr(data.szDescription, '\0', sizeof data.szDescription), nullptr);
        EXPECT_EQ(WSACleanup(), 0);
    } else {
        EXPECT_EQ(WSACleanup(), SOCKET_ERROR);  // a failed start-up starts nothing
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinsockVersion,
    ::testing::Values(VersionCase{MAKEWORD(2, 2), MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},
                      VersionCase{MAKEWORD(2, 2), MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
                      VersionCase{MAKEWORD(2, 2), MAKEWORD(2, 0), 0, MAKEWORD(2, 0)},
                      VersionCase{MAKEWORD(2, 2), MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
                      // The minor number counts only after the major: 2.5 is above 2.2.
                      VersionCase{MAKEWORD(2, 2), MAKEWORD(2, 5), 0, MAKEWORD(2, 2)},
                      // 1.9 is below 2.2 although its word is larger.
                      VersionCase{MAKEWORD(2, 2), MAKEWORD(1, 9), 0, MAKEWORD(1, 9)},
                      VersionCase{MAKEWORD(2, 2), MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0},
                      VersionCase{MAKEWORD(2, 2), MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
                      VersionCase{MAKEWORD(1, 1), MAKEWORD(2, 2), 0, MAKEWORD(1, 1)},
                      VersionCase{MAKEWORD(2, 0), MAKEWORD(2, 2), 0, MAKEWORD(2, 0)}));

TEST_F(Winsock, StartupsNestAndCleanupsAreCounted) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 2);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    WSASetLastError(0);
    // Two start-ups allow two clean-ups; the third finds nothing open. It is still counted, which
    // is why the total below is 3.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 3);
}

TEST_F(Winsock, CleanupWithoutStartupFails) {
    WSASetLastError(0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 0);
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
}

TEST_F(Winsock, ResetForgetsEverything) {
    WSADATA data{};
    // Changes both the version and the start-up count, so the reset has something to undo in each.
    platform::testing::SetWinsockVersion(MAKEWORD(1, 1));
    WSAStartup(MAKEWORD(2, 2), &data);
    platform::testing::ResetWinsock();
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);  // the open start-up was dropped as well
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));  // and the supported version is back to 2.2
    EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(Winsock, NullDataIsRefused) {
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    // The refused start-up was not counted, so there is nothing to clean up.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST_F(Winsock, LastErrorIsPerThread) {
    WSASetLastError(WSAEWOULDBLOCK);
    int elsewhere = -1;
    std::thread([&elsewhere] { elsewhere = WSAGetLastError(); }).join();
    // A new thread starts with no error, whatever its creator has set.
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

}  // namespace
