/*
 * Checks the critical section and the thread start and stop helpers by running real threads
 * against them. StartThread fills a THREADRECORD with the handle, the thread id and a parameter
 * block holding the data, text and value; StopThread waits for the thread within a bound and
 * clears the record once the thread has ended. An exit code therefore has to be read between the
 * two, while the handle is still open. An exception or fault that leaves the thread function turns
 * into exit code -1 and a line in the error log, which the tests read through a LogFolder made
 * before the thread starts.
 */
#include "base/csection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "host/exception.h"
#include "platform/crt/crt.h"
#include "tests/support/logfolder.h"

namespace {

// Upper limit for waits that normally end much sooner; only a hanging thread uses it up.
constexpr DWORD kThreadBoundMs = 10'000;

// A thread's exit code, read once it has ended (StopThread closes the handle).
DWORD ThreadExitCode(const THREADRECORD& record) {
    EXPECT_EQ(WaitForSingleObject(record.handle, kThreadBoundMs), WAIT_OBJECT_0);
    // Differs from 0 and from -1, the two codes the tests expect, so a failed read cannot pass for
    // either.
    DWORD code = 0xDEADC0DEu;
    EXPECT_TRUE(GetExitCodeThread(record.handle, &code));
    return code;
}

TEST(CriticalSectionTest, GuardsACounterAcrossThreads) {
    // The section is built in the caller's memory, which needs its alignment as well as its size.
    alignas(CRITICAL_SECTION) unsigned char memory[sizeof(CRITICAL_SECTION)];
    CRITICAL_SECTION* section = InitCriticalSection(memory);
    ASSERT_EQ(static_cast<void*>(section), static_cast<void*>(memory));
    struct Shared {
        CRITICAL_SECTION* section;
        int counter = 0;
    } shared{section};
    auto work = [](void* data) {
        auto* s = static_cast<Shared*>(data);
        for (int i = 0; i < 20000; ++i) {
            EnterCriticalSection(s->section, __FILE__, __LINE__);
            EnterCriticalSection(s->section, __FILE__, __LINE__);  // re-entrant on the owner
            // A plain int, so increments would get lost if both threads were ever inside: 2
            // threads times 20000 turns must give exactly 40000.
            ++s->counter;
            LeaveCriticalSection(s->section, __FILE__, __LINE__);
            // One leave for each enter; with only one, the owner would keep the section and the
            // other thread would never get in.
            LeaveCriticalSection(s->section, __FILE__, __LINE__);
        }
    };
    THREADRECORD a, b;
    StartThread(&a, work, &shared, "a", 0);
    StartThread(&b, work, &shared, "b", 0);
    EXPECT_TRUE(StopThread(&a, kThreadBoundMs));
    EXPECT_TRUE(StopThread(&b, kThreadBoundMs));
    EXPECT_EQ(shared.counter, 40000);
    DeleteCriticalSection(section, __FILE__, __LINE__);
}

TEST(StartThreadTest, FillsTheRecordAndEndsWithZero) {
    struct Seen {
        crt::_se_translator_function translator = nullptr;
        int calls = 0;
    } seen;
    THREADRECORD record;
    ASSERT_EQ(StartThread(&record, [](void* data) {
        auto* s = static_cast<Seen*>(data);
        // The translator belongs to the calling thread, so it has to be asked for in here; setting
        // null hands back the previous one.
        s->translator = crt::_set_se_translator(nullptr);  // what the entry installed
        ++s->calls;
    }, &seen, "worker", 42), &record);
    ASSERT_NE(record.handle, nullptr);
    ASSERT_NE(record.params, nullptr);
    EXPECT_NE(record.threadId, 0u);
    EXPECT_STREQ(record.params->text, "worker");
    EXPECT_EQ(record.params->value, 42);
    EXPECT_EQ(record.params->data, &seen);
    // Waits for the thread's end, so the plain fields of seen can be read afterwards without a
    // race.
    EXPECT_EQ(ThreadExitCode(record), 0u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.translator, GetCrashTranslator());
    EXPECT_TRUE(StopThread(&record, kThreadBoundMs));
    EXPECT_EQ(record.handle, nullptr);
    EXPECT_EQ(record.params, nullptr);
}

TEST(StartThreadTest, AnEscapingExceptionEndsTheThreadWithMinusOne) {
    testfiles::LogFolder logs;
    struct Case {
        const char* name;
        THREADFUNCTION function;
    };
    const Case cases[] = {
        {"std", [](void*) { throw std::runtime_error("boom"); }},
        {"program", [](void*) { throw EXCEPTION("thrown on purpose"); }},
        {"fault", [](void*) { throw FATALEXCEPTION(); }},
        {"other", [](void*) { throw 7; }},
    };
    for (const Case& c : cases) {
        THREADRECORD record;
        StartThread(&record, c.function, nullptr, c.name, 0);
        ASSERT_NE(record.handle, nullptr) << c.name;
        EXPECT_EQ(ThreadExitCode(record), static_cast<DWORD>(-1)) << c.name;
        EXPECT_TRUE(StopThread(&record, kThreadBoundMs));
    }
    EXPECT_NE(logs.ErrorLog().find("THREAD : Exception in thread fault"), std::string::npos);
}

// Volatile, so the compiler can neither see the null nor drop the access.
volatile int* volatile g_csectionNowhere = nullptr;

TEST(StartThreadTest, AProcessorFaultEndsOnlyTheThreadWithMinusOne) {
    testfiles::LogFolder logs;
    THREADRECORD record;
    StartThread(&record, [](void*) {
        // Reads through null, which raises a real processor fault and not a thrown C++ object.
        volatile int value = *g_csectionNowhere;
        (void)value;
    }, nullptr, "faulting", 0);
    ASSERT_NE(record.handle, nullptr);
    EXPECT_EQ(ThreadExitCode(record), static_cast<DWORD>(-1));
    EXPECT_TRUE(StopThread(&record, kThreadBoundMs));
    EXPECT_NE(logs.ErrorLog().find("THREAD : Exception in thread faulting"), std::string::npos);
}

// The worker's owner asks it to stop by its flag and wakes it.
struct StopWorker {
    std::atomic<bool> stop{false};
    std::atomic<bool> obeys{true};
    // Auto-reset and initially unset: one SetEvent lets one wait through, and a signal given
    // before the wait is kept.
    HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~StopWorker() { CloseHandle(wake); }
    static void Run(void* data) {
        auto* w = static_cast<StopWorker*>(data);
        // Bounded turns and bounded waits, so that even a worker that is never released returns in
        // the end.
        for (int turns = 0; turns < 1000; ++turns) {
            WaitForSingleObject(w->wake, kThreadBoundMs);
            if (w->stop && w->obeys) return;
        }
    }
    void AskToStop() {
        // The flag goes first: woken before it is set, the worker would find nothing to do and go
        // back to waiting.
        stop = true;
        SetEvent(wake);
    }
};

TEST(StopThreadTest, ACooperativeThreadIsWaitedForAndItsBlockFreed) {
    StopWorker worker;
    THREADRECORD record;
    StartThread(&record, &StopWorker::Run, &worker, "cooperative", 0);
    ASSERT_NE(record.handle, nullptr);
    worker.AskToStop();
    EXPECT_TRUE(StopThread(&record, kThreadBoundMs));
    EXPECT_EQ(record.handle, nullptr);
    EXPECT_EQ(record.params, nullptr);
    EXPECT_EQ(record.threadId, 0u);
}

TEST(StopThreadTest, AThreadThatWillNotStopIsGivenUpWithItsBlockKept) {
    testfiles::LogFolder logs;
    StopWorker worker;
    worker.obeys = false;
    THREADRECORD record;
    StartThread(&record, &StopWorker::Run, &worker, "stubborn", 5);
    ASSERT_NE(record.handle, nullptr);
    worker.AskToStop();
    // The worker wakes, finds obeys false and waits again, so the 20 ms run out.
    EXPECT_FALSE(StopThread(&record, 20));
    EXPECT_NE(logs.ErrorLog().find("Thread stubborn"), std::string::npos);
    EXPECT_NE(logs.ErrorLog().find("given up"), std::string::npos);
    // The thread still runs on its block, which the record keeps.
    ASSERT_NE(record.params, nullptr);
    EXPECT_EQ(record.params->data, &worker);
    EXPECT_STREQ(record.params->text, "stubborn");
    EXPECT_EQ(record.params->value, 5);
    // A wait of 0 ms only polls: WAIT_TIMEOUT means that the thread has not ended.
    EXPECT_EQ(WaitForSingleObject(record.handle, 0), WAIT_TIMEOUT);
    // Let it end; stopping again now frees everything.
    worker.obeys = true;
    // The stop flag is still set from AskToStop, so one more wake-up is enough. The thread must
    // end before worker goes out of scope, since it uses worker's fields and event.
    SetEvent(worker.wake);
    EXPECT_TRUE(StopThread(&record, kThreadBoundMs));
    EXPECT_EQ(record.params, nullptr);
}

TEST(StopThreadTest, ARecordWithoutAThreadStopsAtOnce) {
    THREADRECORD record;
    EXPECT_TRUE(StopThread(&record, 0));
}

}  // namespace
