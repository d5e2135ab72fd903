/*
 * Checks the Win32 process, memory, module, debug-output and exit calls on Linux, taking the
 * expected executable path from /proc/self/exe. Affinity is process-wide state, so the test that
 * changes it reads the original mask first and puts it back at the end. The in-process exit test
 * leaves ExitProcess by throwing from an installed handler. The death tests let a child process
 * really end, then compare its exit code and what reached stderr.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "tests/support/scoped_env.h"

namespace {

// In milliseconds. A wait that runs into it returns WAIT_TIMEOUT, so a stuck thread fails an
// assertion instead of hanging the run.
constexpr DWORD kBound = 10'000;

TEST(Process, AffinityMaskIsASubsetOfTheSystemMask) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_NE(process, 0u);
    EXPECT_NE(system, 0u);
    // Keeps the bits the process has but the system lacks: 0b0101 & ~0b0111 is 0, while 0b1001 &
    // ~0b0111 would leave 0b1000.
    EXPECT_EQ(process & ~system, 0u);
}

// Shared with the helper thread without a lock: go is filled in before the thread starts, and seen
// is read only after the wait for the thread has succeeded.
struct MaskProbe {
    HANDLE go;
    DWORD_PTR seen = 0;
};

TEST(Process, SetAffinityReachesEveryThreadAndCanBeRestored) {
    DWORD_PTR original = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &original, &system));
    // Isolates the lowest set bit: for 0b1100 this is 0b1100 & (0b0011 + 1) = 0b0100. The result
    // is one processor the process may already use, so the request is a valid one.
    const DWORD_PTR lowest = original & (~original + 1);

    // A thread that exists before the change must see it too.
    MaskProbe probe{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    // The lambda captures nothing, as it has to convert to a plain thread function; the probe
    // travels through the parameter instead.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* probe = static_cast<MaskProbe*>(p);
            WaitForSingleObject(probe->go, INFINITE);
            DWORD_PTR system = 0;
            GetProcessAffinityMask(GetCurrentProcess(), &probe->seen, &system);
            return 0;
        },
        &probe, 0, nullptr);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
    // Signalled only after the mask has changed, so the thread's query cannot run too early.
    SetEvent(probe.go);
    ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
    DWORD_PTR now = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &now, &system));
    EXPECT_EQ(now, lowest);
    // seen starts at 0, so a query in the thread that fails without writing shows up here as well.
    EXPECT_EQ(probe.seen, lowest);

    // Without this the rest of the test program would stay confined to one processor.
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), original));
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &now, &system));
    EXPECT_EQ(now, original);
    CloseHandle(thread);
    CloseHandle(probe.go);
}

TEST(Process, AffinityRejectsMasksThisMachineCannotHonour) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    // Cleared so that the code checked next has to come from this call and not from an earlier
    // failure.
    SetLastError(0);
    EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // When every bit of the system mask is set there is no absent processor to ask for, and this
    // part is skipped.
    if (~system != 0) {
        const DWORD_PTR missing = ~system;
        // With a system mask of 0b1111 the lowest missing bit is 0b10000.
        const DWORD_PTR onlyMissing = missing & (~missing + 1);  // one processor it lacks
        SetLastError(0);
        EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), onlyMissing));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        // One absent processor spoils the whole request; the mask is not trimmed to its valid
        // part.
        EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), onlyMissing | process));
    }
    // The refused calls must have left the mask as it was.
    DWORD_PTR after = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &after, &system));
    EXPECT_EQ(after, process);
    // Only the own process can be asked.
    SetLastError(0);
    EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process, &system));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
}

TEST(Process, MemoryStatusIsConsistent) {
    MEMORYSTATUSEX status{};
    // The caller states the structure's size before the call; the second half shows that a size of
    // 0 is refused.
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    // The page file total counts physical memory as well as swap, so it cannot be the smaller of
    // the two.
    EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_GT(status.ullTotalVirtual, 0u);
    EXPECT_LE(status.ullAvailVirtual, status.ullTotalVirtual);

    MEMORYSTATUSEX wrong{};
    wrong.dwLength = 0;
    SetLastError(0);
    EXPECT_FALSE(GlobalMemoryStatusEx(&wrong));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}

TEST(Module, FileNameIsTheRunningExecutable) {
    // The kernel keeps this link pointing at the running binary, which gives an expected value
    // independent of the code under test.
    const std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    char name[4096];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    // The returned length leaves out the terminator, just like size().
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(std::string(name), expected);
    // The module handle of the executable names the same file.
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    char again[4096];
    EXPECT_EQ(GetModuleFileNameA(self, again, sizeof again), length);
    EXPECT_STREQ(again, name);
}

// For a path of 20 characters, size 21 returns 20 and the full text, while size 20 also returns 20
// but stores 19 characters and a terminator. The result alone cannot tell the two apart; the last
// error does.
TEST(Module, TruncationFollowsTheWin32Rules) {
    const std::string full = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto n = static_cast<DWORD>(full.size());
    struct Case {
        DWORD size;
        DWORD result;
        std::string text;
        DWORD error;
    };
    const Case cases[] = {
        {n + 1, n, full, 0},                                    // fits with its terminator
        {n, n, full.substr(0, n - 1), ERROR_INSUFFICIENT_BUFFER},  // one short: cut and terminated
        {5, 5, full.substr(0, 4), ERROR_INSUFFICIENT_BUFFER},
        {1, 1, "", ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : cases) {
        // The largest size passed is n + 1, so index c.size is always inside these n + 8
        // characters and still holds the filler unless the call writes too far.
        std::string buffer(n + 8, '#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        EXPECT_EQ(std::string(buffer.c_str()), c.text) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer, size " << c.size;
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    char untouched = '#';
    EXPECT_EQ(GetModuleFileNameA(nullptr, &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST(Module, OtherModulesAreNotFound) {
    char name[64];
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The address of a local array serves as a handle that is not the executable's module.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(name), name, sizeof name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(DebugOutput, WrittenOnlyWhenAskedFor) {
    {
        platformtest::ScopedEnv off("KELVARA_DEBUG_OUTPUT", nullptr);
        ::testing::internal::CaptureStderr();
        OutputDebugStringA("hidden line\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    {
        platformtest::ScopedEnv on("KELVARA_DEBUG_OUTPUT", "1");
        ::testing::internal::CaptureStderr();
        OutputDebugStringA("shown line\n");
        // A null string adds nothing to the output, so the capture below holds the one line alone.
        OutputDebugStringA(nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "shown line\n");
    }
}

// Carries the exit code from the handler to the test's catch block.
struct ExitCalled {
    unsigned int code;
};

TEST(ExitProcess, GoesThroughTheSeam) {
    // Throwing leaves ExitProcess without returning and without ending the test program.
    platform::testing::SetExitHandler([](unsigned int code) { throw ExitCalled{code}; });
    try {
        ExitProcess(3);
        ADD_FAILURE() << "ExitProcess returned";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 3u);
    }
    platform::testing::SetExitHandler(nullptr);
}

// Output the end of the process may not lose, and clean-up it may not run.
[[noreturn]] void EndWithLastWords(unsigned int code) {
    // Static because setvbuf needs the buffer to stay valid for as long as the stream uses it.
    static char buffer[256];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);  // so only a flush gets it out
    // This handler and the static object below would both add text during a normal exit(), so
    // either one running shows up after the last words.
    std::atexit([] { std::fputs(" atexit ran", stderr); });
    struct Noisy {
        ~Noisy() { std::fputs(" destructor ran", stderr); }
    };
    static Noisy noisy;
    std::fputs("last words", stderr);
    ExitProcess(code);
}

// EXPECT_EXIT runs the statement in a child process and matches its stderr. The $ ties the match
// to the end of the output, so text from an atexit handler or a destructor makes it fail.
TEST(ExitProcessDeathTest, EndsAtOnceWithTheCodeAfterFlushing) {
    // In this style the child starts the test binary anew instead of going on from a bare fork,
    // which matters in a program that creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWithLastWords(7), ::testing::ExitedWithCode(7), "last words$");
}

TEST(ExitProcessDeathTest, AHandlerThatReturnsStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is installed inside the statement, so it exists only in the child. It returns
    // without ending anything, and ExitProcess must then end the process itself with code 5.
    EXPECT_EXIT(
        {
            platform::testing::SetExitHandler([](unsigned int) {});
            EndWithLastWords(5);
        },
        ::testing::ExitedWithCode(5), "last words$");
}

}  // namespace
