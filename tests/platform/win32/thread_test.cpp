/*
 * Checks the life of a thread behind its Win32 handle: creation, suspension, exit code,
 * termination, closing and the last error. The thread functions report through small structures on
 * the test's stack, so a test has to wait before it reads them or returns. Events hold a thread at
 * a known point, which lets the tests look at a running thread without depending on timing. Where
 * a handle no longer tells when the thread has really finished, a second event does.
 */
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include "platform/win32/kernel.h"

namespace {

// Upper bound for waits that should end at once; generous so that a loaded machine passes.
constexpr DWORD kBound = 10'000;

// Filled in by the thread and read after it has ended. A ran of 0 means it never started, and 2
// would mean it ran twice.
struct Seen {
    DWORD id = 0;
    LONG ran = 0;
};

// The fixed result 42 lets the test recognise this function's own value as the exit code.
DWORD RecordId(LPVOID parameter) {
    auto* seen = static_cast<Seen*>(parameter);
    seen->id = GetCurrentThreadId();
    InterlockedIncrement(&seen->ran);
    return 42;
}

// Blocks on the event it is given, then returns 7.
DWORD WaitThenReturn(LPVOID parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 7;
}

TEST(Thread, RunsReportsItsIdAndExitCode) {
    Seen seen;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordId, &seen, 0, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(seen.ran, 1);
    EXPECT_NE(id, 0u);
    // The id handed to the creator must be the one the thread sees for itself.
    EXPECT_EQ(id, seen.id);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // A finished thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, CurrentThreadIdIsTheKernelThreadId) {
    // Ids are the kernel's own numbers, so they can be compared with gettid and getpid directly.
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

TEST(Thread, CustomStackSizeStillRuns) {
    Seen seen;
    // The stack size is a request: one byte has to be raised to something usable and must not make
    // the creation fail.
    HANDLE thread = CreateThread(nullptr, 1, RecordId, &seen, 0, nullptr);  // far below the minimum
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(seen.ran, 1);
    CloseHandle(thread);
}

TEST(Thread, SuspendedThreadWaitsForResume) {
    Seen seen;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordId, &seen, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);  // known before it runs
    DWORD code = 0;
    // A thread that has not started yet also reports STILL_ACTIVE, not an exit code of 0.
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(seen.ran, 0);

    // ResumeThread returns the suspend count from before the call: 1 here, and 0 further down when
    // the thread has already run.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(seen.ran, 1);
    EXPECT_EQ(seen.id, id);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
}

TEST(Thread, StillActiveWhileRunning) {
    // Manual reset, so the signal is kept even if the thread has not reached its wait when the
    // event is set.
    HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, gate, 0, nullptr);
    DWORD code = 0;
    // The thread cannot end before gate is set, so these checks hold whether or not it has been
    // scheduled yet.
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(gate);
    ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
    CloseHandle(gate);
}

// The event gate holds the thread back and done reports that it got through. The tests need done
// because the thread's handle is closed or already signalled by then.
struct Finisher {
    HANDLE gate;
    HANDLE done;
};

DWORD WaitThenSignal(LPVOID parameter) {
    auto* finisher = static_cast<Finisher*>(parameter);
    WaitForSingleObject(finisher->gate, INFINITE);
    // The last use of finisher, which lives on the test's stack; the test must not return before
    // this signal.
    SetEvent(finisher->done);
    return 0;
}

TEST(Thread, ClosingTheHandleOfARunningThreadIsSafe) {
    Finisher finisher{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, WaitThenSignal, &finisher, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    // The handle is gone, the thread is not.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Opened only after the handle was closed, so the thread was certainly unfinished at that
    // moment.
    SetEvent(finisher.gate);
    EXPECT_EQ(WaitForSingleObject(finisher.done, kBound), WAIT_OBJECT_0);
    CloseHandle(finisher.gate);
    CloseHandle(finisher.done);
}

TEST(Thread, TerminateAbandonsTheThreadAndReleasesWaiters) {
    Finisher finisher{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, WaitThenSignal, &finisher, 0, nullptr);
    // Terminating settles the handle's state and exit code but does not stop the thread, which is
    // still held at gate or on its way there.
    ASSERT_TRUE(TerminateThread(thread, 99));
    // A zero timeout is enough: waiters are released at once, although the thread itself has not
    // finished.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 99u);
    // The abandoned thread runs on; when it returns its own result does not replace 99.
    SetEvent(finisher.gate);
    // Also keeps finisher alive until the running thread has made its last use of it.
    ASSERT_EQ(WaitForSingleObject(finisher.done, kBound), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 99u);
    CloseHandle(thread);
    CloseHandle(finisher.gate);
    CloseHandle(finisher.done);
}

TEST(Thread, TerminatingASuspendedThreadNeverRunsIt) {
    Seen seen;
    HANDLE thread = CreateThread(nullptr, 0, RecordId, &seen, CREATE_SUSPENDED, nullptr);
    // The thread is still suspended, so the handle becomes signalled without RecordId ever being
    // called.
    ASSERT_TRUE(TerminateThread(thread, 5));
    EXPECT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    ResumeThread(thread);  // too late: it was never started and never will be
    EXPECT_EQ(seen.ran, 0);
    CloseHandle(thread);
}

TEST(Thread, WaitAllOnThreads) {
    // One structure per thread, so neither writes to the other's.
    Seen a, b;
    HANDLE threads[2] = {CreateThread(nullptr, 0, RecordId, &a, 0, nullptr),
                         CreateThread(nullptr, 0, RecordId, &b, 0, nullptr)};
    ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(a.ran + b.ran, 2);
    EXPECT_NE(a.id, b.id);
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
}

TEST(Thread, PriorityIsAcceptedForRealAndPseudoHandles) {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
    // The call changed the thread that runs the tests, so it is set back to normal.
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
    Seen seen;
    // Suspended so that the priority is set before the thread begins.
    HANDLE thread = CreateThread(nullptr, 0, RecordId, &seen, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
    ResumeThread(thread);
    WaitForSingleObject(thread, kBound);
    CloseHandle(thread);
    // The handle is closed by now and has to be refused, unlike the pseudo handle above.
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
}

TEST(Thread, BadHandlesFailWithInvalidHandle) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    DWORD code = 0;
    // A closed handle must fail just as one that never existed. INVALID_HANDLE_VALUE must fail as
    // well, while closing GetCurrentProcess() succeeds in the sync tests, so the two cannot share
    // one value here as they do on Windows.
    const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, closed};
    for (HANDLE handle : bad) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GetExitCodeThread(handle, &code));
        // Failure is all bits set, because 0 is a valid suspend count.
        EXPECT_EQ(ResumeThread(handle), static_cast<DWORD>(-1));
    }
    // An event is no thread.
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Termination checks the kind of the handle too and must leave the event alone.
    EXPECT_FALSE(TerminateThread(event, 0));
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(event);
}

TEST(Thread, LastErrorIsPerThread) {
    SetLastError(1234);
    struct Probe {
        // Starts at 1 so that a 0 afterwards proves the thread wrote it.
        DWORD seen = 1;
    } probe;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            // Read before anything else in the thread could change it. A new thread starts at 0
            // and does not inherit the creator's 1234.
            static_cast<Probe*>(p)->seen = GetLastError();
            SetLastError(55);
            return 0;
        },
        &probe, 0, nullptr);
    WaitForSingleObject(thread, kBound);
    CloseHandle(thread);
    EXPECT_EQ(probe.seen, 0u);
    // The thread's 55 stayed its own, and the successful wait and close in between did not touch
    // the value either.
    EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
