// The thread's last error and debugger output.
#include <cstdio>
#include <cstdlib>

#include "platform/win32/kernel.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// There is no debugger to listen, so the text is dropped unless a developer asks for it.
void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr || std::getenv("KELVARA_DEBUG_OUTPUT") == nullptr) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
