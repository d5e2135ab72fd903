/*
 * Checks critical sections and the Interlocked functions, both for their return values and under
 * real contention. Helper thread procedures hammer a shared counter, and the final total shows
 * whether an update was lost. Whether a section is free is asked from a second thread, because its
 * owner is let in again at any time. The shared data lives on the test's stack, so the threads
 * have to finish before the test returns.
 */
#include <climits>

#include <gtest/gtest.h>

#include "platform/win32/kernel.h"
#include "tests/support/threadrun.h"

namespace {

// Thread procedure that returns 1 if the section could be entered and 0 if not. It leaves at once
// after getting in, so the probe doesn't change the state it reports.
DWORD TryEnter(LPVOID section) {
    auto* cs = static_cast<CRITICAL_SECTION*>(section);
    if (!TryEnterCriticalSection(cs)) return 0;
    LeaveCriticalSection(cs);
    return 1;
}

// Runs the probe on a new thread and hands back its exit code.
DWORD TryEnterElsewhere(CRITICAL_SECTION* section) {
    return testsupport::FinishThread(testsupport::StartThread(TryEnter, section));
}

TEST(CriticalSection, ReentrantForItsOwnerExclusiveForOthers) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // This is the third entry by the same thread, so three leaves are needed before another thread
    // gets in.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EXPECT_EQ(TryEnterElsewhere(&section), 0u);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_EQ(TryEnterElsewhere(&section), 0u);  // still entered once
    LeaveCriticalSection(&section);
    EXPECT_EQ(TryEnterElsewhere(&section), 1u);
    DeleteCriticalSection(&section);
    EXPECT_EQ(section.impl, nullptr);
}

struct Shared {
    CRITICAL_SECTION section;
    long counter = 0;  // deliberately not atomic: only the section protects it
};

DWORD AddMany(LPVOID parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    for (int i = 0; i < 50'000; ++i) {
        EnterCriticalSection(&shared->section);
        EnterCriticalSection(&shared->section);  // nested entries by the owner
        // Reading and writing in separate steps makes a lost update likely if two threads ever get
        // in together.
        const long value = shared->counter;
        shared->counter = value + 1;
        LeaveCriticalSection(&shared->section);
        LeaveCriticalSection(&shared->section);
    }
    return 0;
}

TEST(CriticalSection, ExcludesOtherThreads) {
    Shared shared;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&shared.section, 4000));
    HANDLE threads[2] = {CreateThread(nullptr, 0, AddMany, &shared, 0, nullptr),
                         CreateThread(nullptr, 0, AddMany, &shared, 0, nullptr)};
    // Waits for both threads, and the total is then 2 times 50,000.
    ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, 60'000), WAIT_OBJECT_0);
    EXPECT_EQ(shared.counter, 100'000);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    DeleteCriticalSection(&shared.section);
}

TEST(CriticalSection, NeverInitialisedSectionStillLocks) {
    // Zeroed but never initialised: impl starts as null and the first entry has to set it up.
    CRITICAL_SECTION section{};
    EnterCriticalSection(&section);
    EXPECT_NE(section.impl, nullptr);
    EXPECT_EQ(TryEnterElsewhere(&section), 0u);
    LeaveCriticalSection(&section);
    EXPECT_EQ(TryEnterElsewhere(&section), 1u);
    DeleteCriticalSection(&section);
    LeaveCriticalSection(&section);  // after deletion: ignored, no crash
}

// The three numbers are plain longs, read and changed by the threads only while they hold the
// section.
struct Contended {
    CRITICAL_SECTION section;
    long counter = 0;  // only the section protects it
    long inside = 0;   // threads inside at once; more than one is a fault
    long overlaps = 0;
};

// Enters plainly, nested, or by trying until it gets in, so that sleepers, spinners and
// re-entry meet on one section.
DWORD EnterEveryWay(LPVOID parameter) {
    auto* shared = static_cast<Contended*>(parameter);
    for (int i = 0; i < 20'000; ++i) {
        // The rounds take turns: 0 enters plainly, 1 enters twice and 2 keeps trying until it gets
        // in.
        const int way = i % 3;
        if (way == 2) {
            while (!TryEnterCriticalSection(&shared->section)) {
            }
        } else {
            EnterCriticalSection(&shared->section);
        }
        if (way == 1) {
            EXPECT_TRUE(TryEnterCriticalSection(&shared->section));  // nested try by the owner
        }
        // Alone in the section, a thread raises inside from 0 to 1; any other value means that
        // somebody else is in there too.
        if (++shared->inside != 1) ++shared->overlaps;
        shared->counter = shared->counter + 1;
        --shared->inside;
        // Pairs with the nested try above; without it the section would stay held after the round.
        if (way == 1) LeaveCriticalSection(&shared->section);
        LeaveCriticalSection(&shared->section);
    }
    return 0;
}

TEST(CriticalSection, ManyThreadsEnteringEveryWayAreExcluded) {
    // Runs once without spinning and once with a spin count of 64, so that both ways of waiting
    // are used.
    for (const DWORD spin : {0u, 64u}) {
        Contended shared;
        ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&shared.section, spin));
        HANDLE threads[4];
        for (HANDLE& thread : threads) thread = testsupport::StartThread(EnterEveryWay, &shared);
        // Each thread must be finished before shared goes out of scope. Four threads with 20,000
        // rounds each make the 80,000 expected below.
        for (HANDLE thread : threads) EXPECT_EQ(testsupport::FinishThread(thread, 60'000), 0u);
        EXPECT_EQ(shared.counter, 80'000) << "spin " << spin;
        EXPECT_EQ(shared.overlaps, 0) << "spin " << spin;
        EXPECT_EQ(TryEnterElsewhere(&shared.section), 1u) << "left free, spin " << spin;
        DeleteCriticalSection(&shared.section);
    }
}

DWORD LeaveOnly(LPVOID section) {
    LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(section));
    return 0;
}

TEST(CriticalSection, LeavingASectionHeldByAnotherThreadIsIgnored) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The foreign leave must not lower the owner's entry count, or the next probe would get in.
    EXPECT_EQ(testsupport::FinishThread(testsupport::StartThread(LeaveOnly, &section)), 0u);
    EXPECT_EQ(TryEnterElsewhere(&section), 0u);  // still held by this thread
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);  // one leave too many: ignored
    EXPECT_EQ(TryEnterElsewhere(&section), 1u);
    EnterCriticalSection(&section);  // and the section still works
    EXPECT_EQ(TryEnterElsewhere(&section), 0u);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

// Increment and decrement return the new value, while the exchange functions return the old one. A
// compare-exchange has swapped exactly when its result equals the comparand, its last argument.
TEST(Interlocked, ReturnValuesFollowTheirConventions) {
    volatile LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);  // new value
    EXPECT_EQ(InterlockedDecrement(&value), 5);  // new value
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);  // old value
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedExchangeAdd(&value, -4), 9);  // old value
    EXPECT_EQ(value, 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 5), 5);  // matched: swapped, old value back
    EXPECT_EQ(value, 1);
    EXPECT_EQ(InterlockedCompareExchange(&value, 7, 5), 1);  // no match: unchanged, current value back
    EXPECT_EQ(value, 1);
}

// One step past INT32_MAX gives INT32_MIN and the step back undoes it, with no saturation.
TEST(Interlocked, WrapsLikeThirtyTwoBitIntegers) {
    volatile LONG value = INT32_MAX;
    EXPECT_EQ(InterlockedIncrement(&value), INT32_MIN);
    EXPECT_EQ(InterlockedDecrement(&value), INT32_MAX);
    value = 0;
    EXPECT_EQ(InterlockedDecrement(&value), -1);
}

DWORD CountUp(LPVOID parameter) {
    auto* value = static_cast<volatile LONG*>(parameter);
    for (int i = 0; i < 20'000; ++i) InterlockedIncrement(value);
    return 0;
}

TEST(Interlocked, IncrementsFromSeveralThreadsAreNotLost) {
    volatile LONG value = 0;
    HANDLE threads[4];
    // CreateThread takes a plain pointer, so volatile is cast away here and put back in CountUp.
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, CountUp, const_cast<LONG*>(&value), 0, nullptr);
    ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, 60'000), WAIT_OBJECT_0);
    // No lock is involved: 4 times 20,000 comes out only if each increment is atomic.
    EXPECT_EQ(value, 80'000);
    for (HANDLE thread : threads) CloseHandle(thread);
}

}  // namespace
