// Runs a routine on a platform thread and collects its exit code, bounded in time.
#pragma once

#include "platform/win32/kernel.h"

namespace testsupport {

// The new thread's handle; a failed start is a test failure.
HANDLE StartThread(LPTHREAD_START_ROUTINE routine, void* parameter);

// Waits for the thread, closes its handle and answers its exit code. A thread that
// does not end in time, or whose code cannot be read, is a test failure.
DWORD FinishThread(HANDLE thread, DWORD boundMs = 10'000);

}  // namespace testsupport
