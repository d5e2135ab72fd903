#include "tests/support/threadrun.h"

#include <gtest/gtest.h>

namespace testsupport {

HANDLE StartThread(LPTHREAD_START_ROUTINE routine, void* parameter) {
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    return thread;
}

DWORD FinishThread(HANDLE thread, DWORD boundMs) {
    EXPECT_EQ(WaitForSingleObject(thread, boundMs), WAIT_OBJECT_0);
    // Not a code any routine here returns, so an unread code cannot pass for a real one.
    DWORD code = 0xDEADC0DEu;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    CloseHandle(thread);
    return code;
}

}  // namespace testsupport
