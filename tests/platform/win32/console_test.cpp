/*
 * Checks that bytes given to WriteConsoleA through the standard handles arrive unchanged on stdout
 * or stderr, which gtest captures and reads back. The console belongs to the whole process, so a
 * test that allocates one frees it again before it ends.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/kernel.h"

namespace {

TEST(Console, WritesReachStandardOutputByteForByte) {
    ASSERT_TRUE(AllocConsole());
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    const std::string text = "Line 0 of 4 (0%)\r\n\xFC";  // bytes pass as given, no translation
    // Starts at 99 so that the count compared below must come from the call.
    DWORD written = 99;
    testing::internal::CaptureStdout();
    const BOOL ok = WriteConsoleA(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const std::string captured = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(captured, text);
    EXPECT_TRUE(FreeConsole());
}

TEST(Console, ErrorHandleWritesStandardError) {
    DWORD written = 0;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteConsoleA(GetStdHandle(STD_ERROR_HANDLE), "err", 3, &written, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err");
    EXPECT_EQ(written, 3u);
}

TEST(Console, AllocatingTwiceFailsUntilFreed) {
    ASSERT_TRUE(AllocConsole());
    SetLastError(0);
    EXPECT_FALSE(AllocConsole());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(FreeConsole());
    // Succeeds only because the console was freed just before; the last free leaves none behind
    // for other tests.
    EXPECT_TRUE(AllocConsole());
    EXPECT_TRUE(FreeConsole());
}

TEST(Console, BadHandlesAndNumbersAreRefused) {
    SetLastError(0);
    EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A refused write must still reset the count, here from 5 to 0.
    DWORD written = 5;
    EXPECT_FALSE(WriteConsoleA(GetStdHandle(STD_INPUT_HANDLE), "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(WriteConsoleA(INVALID_HANDLE_VALUE, "x", 1, nullptr, nullptr));
    EXPECT_FALSE(WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), nullptr, 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
