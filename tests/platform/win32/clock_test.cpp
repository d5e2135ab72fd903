/*
 * Checks the Win32 time calls against a FakeClock, which replaces the real clock for as long as it
 * is in scope. Tests move it with AdvanceMs, AdvanceNs or Sleep and then compare tick counts,
 * performance counter and calendar time with exact values. The ClockTime cases also set TZ, so
 * local time doesn't depend on the machine. One test lets the fake go and compares the real clock
 * with steady_clock.
 */
#include <time.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "tests/support/scoped_env.h"
#include "tests/support/fake_clock.h"

namespace {

using testsupport::FakeClock;

// 2023-11-14 22:13:20 UTC, a Tuesday.
constexpr std::int64_t kTuesdayNs = 1'700'000'000'000'000'000;

// Re-reads TZ once the test has put it back.
struct TzReset {
    // The C library keeps the zone it last read, so restoring the variable alone would not be
    // enough.
    ~TzReset() { tzset(); }
};

TEST(Clock, MillisecondClocksFollowTheFakeClock) {
    FakeClock clock;  // starts at 1 s of monotonic time
    EXPECT_EQ(timeGetTime(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    EXPECT_EQ(GetTickCount64(), 1000u);
    clock.AdvanceMs(250);
    EXPECT_EQ(timeGetTime(), 1250u);
    EXPECT_EQ(GetTickCount(), 1250u);
    clock.AdvanceNs(999'999);  // under a millisecond: no tick yet
    EXPECT_EQ(GetTickCount64(), 1250u);
}

TEST(Clock, ThirtyTwoBitClocksWrapWhereTheSixtyFourBitOneDoesNot) {
    FakeClock clock;
    // The 64-bit operand matters: shifting a plain int by 32 is undefined.
    clock.AdvanceNs((std::uint64_t{1} << 32) * 1'000'000);  // 2^32 ms later
    // The clock stands at 2^32 + 1000 ms, whose low 32 bits are 1000.
    EXPECT_EQ(timeGetTime(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    EXPECT_EQ(GetTickCount64(), (ULONGLONG{1} << 32) + 1000u);
}

TEST(Clock, PerformanceCounterTicksAtItsStatedFrequency) {
    FakeClock clock;
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    clock.AdvanceMs(1500);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    // At 10,000,000 ticks a second, 1500 ms is exactly 15,000,000 ticks.
    EXPECT_EQ(after.QuadPart - before.QuadPart, frequency.QuadPart * 3 / 2);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(Clock, SleepAdvancesTheFakeClockWithoutWaiting) {
    FakeClock clock;
    const auto start = std::chrono::steady_clock::now();
    Sleep(60'000);
    Sleep(0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(clock.SleptMs(), 60'000u);
    // The start of 1000 ms plus 60,000 slept; Sleep(0) adds nothing.
    EXPECT_EQ(GetTickCount64(), 61'000u);
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(Clock, RealClockReturnsOnceTheFakeIsGone) {
    { FakeClock clock; }
    EXPECT_EQ(&platform::testing::RealClock(), &platform::testing::RealClock());
    // steady_clock is CLOCK_MONOTONIC here, the real clock's source.
    const auto steadyMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const auto ours = static_cast<long long>(GetTickCount64());
    EXPECT_NEAR(ours, steadyMs, 1000);
    LARGE_INTEGER a{}, b{};
    QueryPerformanceCounter(&a);
    QueryPerformanceCounter(&b);
    // Equality is allowed, as both reads can fall within one tick.
    EXPECT_LE(a.QuadPart, b.QuadPart);
    Sleep(0);  // a yield, not a wait
}

struct TimeCase {
    const char* zone;
    std::int64_t wallNs;
    bool local;
    SYSTEMTIME expected;  // year, month, day of week, day, hour, minute, second, ms
};

class ClockTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ClockTime, BreaksTheWallClockDown) {
    const TimeCase& c = GetParam();
    // Declared before zone and so destroyed after it: TZ is restored first, then read again.
    TzReset reset;
    platformtest::ScopedEnv zone("TZ", c.zone);
    tzset();
    FakeClock clock(c.wallNs);
    SYSTEMTIME got{};
    if (c.local) {
        GetLocalTime(&got);
    } else {
        GetSystemTime(&got);
    }
    EXPECT_EQ(got.wYear, c.expected.wYear);
    EXPECT_EQ(got.wMonth, c.expected.wMonth);
    EXPECT_EQ(got.wDayOfWeek, c.expected.wDayOfWeek);
    EXPECT_EQ(got.wDay, c.expected.wDay);
    EXPECT_EQ(got.wHour, c.expected.wHour);
    EXPECT_EQ(got.wMinute, c.expected.wMinute);
    EXPECT_EQ(got.wSecond, c.expected.wSecond);
    EXPECT_EQ(got.wMilliseconds, c.expected.wMilliseconds);
}

// POSIX zone strings count westward, so "UTC-2" lies east and 22:13:20 becomes 00:13:20 the next
// day. Days of the week start at Sunday = 0. The -1 case needs division that rounds down: rounding
// toward zero would give 0 ms and land in 1970.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClockTime,
    ::testing::Values(
        TimeCase{"UTC", kTuesdayNs + 789'000'000, true, {2023, 11, 2, 14, 22, 13, 20, 789}},
        // Two hours east of UTC: already Wednesday.
        TimeCase{"UTC-2", kTuesdayNs, true, {2023, 11, 3, 15, 0, 13, 20, 0}},
        // System time ignores the zone.
        TimeCase{"UTC-2", kTuesdayNs + 5'000'000, false, {2023, 11, 2, 14, 22, 13, 20, 5}},
        // One nanosecond before 1970 is still the last millisecond of 1969.
        TimeCase{"UTC", -1, false, {1969, 12, 3, 31, 23, 59, 59, 999}}));

TEST(Clock, TimeCallsTolerateNull) {
    // Returning at all is the check here.
    GetLocalTime(nullptr);
    GetSystemTime(nullptr);
}

}  // namespace
