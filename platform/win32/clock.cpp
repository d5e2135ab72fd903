// The layer's clock seam and the Win32 time calls that read it.
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/testing.h"
#include "platform/win32/kernel.h"

namespace {

class SystemClock final : public platform::testing::Clock {
public:
    std::uint64_t MonotonicNs() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
    }
    std::int64_t WallClockUnixNs() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    void Sleep(std::uint32_t milliseconds) override {
        if (milliseconds == 0) {
            sched_yield();  // Sleep(0) gives the rest of the time slice away
            return;
        }
        timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

std::atomic<platform::testing::Clock*> g_clock{nullptr};

platform::testing::Clock& Current() {
    platform::testing::Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : platform::testing::RealClock();
}

// Ticks per second of QueryPerformanceCounter; the common value on the original platform,
// small enough that callers multiplying the counter by 1000 or 1000000 do not overflow.
constexpr LONGLONG kPerformanceFrequency = 10'000'000;

void FillSystemTime(SYSTEMTIME* out, bool local) {
    if (out == nullptr) return;
    const std::int64_t ns = Current().WallClockUnixNs();
    // Floor division, so instants before 1970 still get a millisecond in 0..999.
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    if (rest < 0) {
        --seconds;
        rest += 1'000'000'000;
    }
    const auto when = static_cast<time_t>(seconds);
    tm parts{};
    if ((local ? localtime_r(&when, &parts) : gmtime_r(&when, &parts)) == nullptr) parts = tm{};
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec);
    out->wMilliseconds = static_cast<WORD>(rest / 1'000'000);
}

}  // namespace

namespace platform::testing {

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

Clock& RealClock() {
    static auto* clock = new SystemClock();  // leaked: detached threads may sleep during exit
    return *clock;
}

}  // namespace platform::testing

ULONGLONG GetTickCount64() { return Current().MonotonicNs() / 1'000'000; }

// Both wrap after 49.7 days, as callers that subtract them expect.
DWORD timeGetTime() { return static_cast<DWORD>(GetTickCount64()); }
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (counter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    counter->QuadPart = static_cast<LONGLONG>(Current().MonotonicNs() / (1'000'000'000 / kPerformanceFrequency));
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = kPerformanceFrequency;
    return TRUE;
}

void Sleep(DWORD milliseconds) { Current().Sleep(milliseconds); }

void GetLocalTime(SYSTEMTIME* time) { FillSystemTime(time, true); }
void GetSystemTime(SYSTEMTIME* time) { FillSystemTime(time, false); }
