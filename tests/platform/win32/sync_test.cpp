/*
 * Checks events, mutexes and the single and multiple wait calls, both from one thread and between
 * threads. Zero timeouts read an object's state without blocking, while waits that depend on
 * another thread are mostly bounded by kBound. A successful wait can itself change the object, by
 * clearing an auto-reset event or taking a mutex, so the order of the waits is part of each test.
 * Helper threads hand their own wait result back as their exit code, which FinishThread returns.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "platform/win32/kernel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/threadrun.h"

namespace {

using testsupport::FinishThread;
using testsupport::StartThread;

// In milliseconds; long enough for a loaded machine, yet a lost wake-up still ends in a failure
// and not in a hang.
constexpr DWORD kBound = 10'000;

TEST(Event, AutoResetLetsOneWaitThrough) {
    // The first flag chooses auto-reset and the second an unsignalled start.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    // This wait succeeds and clears the event, so the next one times out.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // Setting twice does not store two signals.
    SetEvent(event);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    // Manual reset and signalled from the start, so waits succeed without a SetEvent and do not
    // use the signal up.
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, "named events are accepted");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

// Shared by all waiters of a test. Several threads may raise woken at once, hence the interlocked
// increment.
struct Race {
    HANDLE event;
    LONG woken = 0;
};

// Counts before it returns, so once a thread's handle is signalled its increment has been made.
DWORD WaitOnce(LPVOID parameter) {
    auto* race = static_cast<Race*>(parameter);
    const DWORD result = WaitForSingleObject(race->event, INFINITE);
    InterlockedIncrement(&race->woken);
    return result;
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters) {
    Race race{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    // The threads need not have reached their wait before SetEvent: an auto-reset event keeps its
    // signal until one of them takes it, and the other then blocks.
    HANDLE threads[2] = {StartThread(WaitOnce, &race), StartThread(WaitOnce, &race)};
    SetEvent(race.event);
    const DWORD first = WaitForMultipleObjects(2, threads, FALSE, kBound);
    ASSERT_LT(first, WAIT_OBJECT_0 + 2);
    // Turns the finished index into the remaining one: WAIT_OBJECT_0 + 1 gives 1 - 1 = 0,
    // WAIT_OBJECT_0 gives 1.
    const HANDLE other = threads[1 - (first - WAIT_OBJECT_0)];
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
    EXPECT_EQ(race.woken, 1);
    // The second signal is for the thread left over, which would otherwise never end.
    SetEvent(race.event);
    EXPECT_EQ(WaitForSingleObject(other, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(race.woken, 2);
    EXPECT_EQ(FinishThread(threads[0]), WAIT_OBJECT_0);
    EXPECT_EQ(FinishThread(threads[1]), WAIT_OBJECT_0);
    CloseHandle(race.event);
}

TEST(Event, ManualResetWakesEveryWaiter) {
    Race race{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE threads[3] = {StartThread(WaitOnce, &race), StartThread(WaitOnce, &race), StartThread(WaitOnce, &race)};
    // One call is enough: the event stays set, so a thread that arrives late passes as well.
    SetEvent(race.event);
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(race.woken, 3);
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(race.event);
}

TEST(Wait, AnyReportsTheLowestSignalledIndex) {
    // The states start as off, on, on. The answer is therefore index 1, then index 2 once the
    // second event is reset, and a timeout when none is left.
    HANDLE events[3] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, TRUE, nullptr),
                        CreateEventA(nullptr, TRUE, TRUE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    ResetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE event : events) CloseHandle(event);
}

TEST(Wait, AllConsumesNothingUntilEveryObjectIsSignalled) {
    // Only the first event starts signalled, so a wait for both cannot succeed yet.
    HANDLE events[2] = {CreateEventA(nullptr, FALSE, TRUE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
    // The first auto-reset event kept its signal.
    SetEvent(events[1]);
    // Both are set now and are taken together; the two polls below show that each signal was used
    // up.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_TIMEOUT);
    for (HANDLE event : events) CloseHandle(event);
}

TEST(Wait, RejectsBadArguments) {
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // The same handle twice, for the duplicate checks below.
    HANDLE twice[2] = {event, event};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The array has just two entries, so the count has to be refused before any handle beyond them
    // is read.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
    SetLastError(0);
    // Waiting for all refuses duplicates even though the event is signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Waiting for any of two equal handles is fine.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST(Wait, TimeOutRunsInRealTimeEvenUnderAFakeClock) {
    testsupport::FakeClock clock;  // a wait on this clock would never end
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    // steady_clock cannot be set back, and start was taken before the wait, so the difference
    // covers the full 20 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // Shows that the wait did not sleep through the fake clock.
    EXPECT_EQ(clock.SleptMs(), 0u);
    CloseHandle(event);
}

TEST(Wait, PseudoHandlesNeverSignal) {
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
    // Closing a pseudo handle succeeds but changes nothing, as the repeated poll confirms.
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
}

// Tries once without blocking and never releases. When it succeeds, its thread ends as the owner,
// which the abandonment test relies on.
DWORD TryMutex(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

TEST(Mutex, OwnerMayTakeItAgainOthersMayNot) {
    // The creating thread owns the mutex from the start. With the wait below the count is 2, so
    // only the second release frees it.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // held twice now
    // Ownership belongs to a thread, so the attempt has to come from another one; the same wait
    // made here would succeed.
    EXPECT_EQ(FinishThread(StartThread(TryMutex, mutex)), WAIT_TIMEOUT);
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(FinishThread(StartThread(TryMutex, mutex)), WAIT_TIMEOUT);  // still held once
    ASSERT_TRUE(ReleaseMutex(mutex));
    // Free now; the helper takes it and ends holding it, which abandons it.
    EXPECT_EQ(FinishThread(StartThread(TryMutex, mutex)), WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST(Mutex, ReleaseByANonOwnerFails) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // The helper's exit code is the result of ReleaseMutex, so a refusal arrives as FALSE.
    const DWORD other =
        FinishThread(StartThread([](LPVOID m) -> DWORD { return ReleaseMutex(static_cast<HANDLE>(m)); }, mutex));
    EXPECT_EQ(other, static_cast<DWORD>(FALSE));
    // The other thread's failed attempt has not taken the ownership away.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));  // one release too many
    CloseHandle(mutex);
}

TEST(Mutex, AThreadThatEndsHoldingItAbandonsIt) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(FinishThread(StartThread(TryMutex, mutex)), WAIT_OBJECT_0);
    // WAIT_ABANDONED_0 still makes the caller the owner, so a release has to follow as after a
    // normal wait.
    EXPECT_EQ(WaitForSingleObject(mutex, kBound), WAIT_ABANDONED_0);
    // The new owner holds it normally; the abandonment is reported once.
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

// The event taken tells the test that the waiter really got the mutex.
struct Handover {
    HANDLE mutex;
    HANDLE taken;
};

TEST(Mutex, WaiterGetsItWhenTheOwnerReleases) {
    Handover handover{CreateMutexA(nullptr, TRUE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = StartThread(
        [](LPVOID p) -> DWORD {
            auto* h = static_cast<Handover*>(p);
            const DWORD result = WaitForSingleObject(h->mutex, INFINITE);
            // Set while the thread still holds the mutex, so the signal means owned and not
            // already given back.
            SetEvent(h->taken);
            ReleaseMutex(h->mutex);
            return result;
        },
        &handover);
    // Holds wherever the thread is by now: it cannot get past the mutex while the test owns it.
    EXPECT_EQ(WaitForSingleObject(handover.taken, 0), WAIT_TIMEOUT);
    ReleaseMutex(handover.mutex);
    EXPECT_EQ(WaitForSingleObject(handover.taken, kBound), WAIT_OBJECT_0);
    // The result is a plain success and not an abandoned one, because the owner released the mutex
    // and did not end with it.
    EXPECT_EQ(FinishThread(thread), WAIT_OBJECT_0);
    CloseHandle(handover.mutex);
    CloseHandle(handover.taken);
}

TEST(Handles, WrongKindIsAnInvalidHandle) {
    // Both handles are open and valid; only their kind is wrong for the calls below, and that
    // gives the same error code as a bad handle.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ResetEvent(mutex));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(mutex);
    CloseHandle(event);
}

}  // namespace
