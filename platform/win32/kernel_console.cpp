// The console: standard input, output and error of the process.
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/win32/kernel.h"

namespace {

// Only AllocConsole and FreeConsole use this; WriteConsoleA works whether or not the console is
// owned.
bool g_consoleOwned = false;

// Only their addresses matter: they stand for the three standard handles.
char g_stdInput, g_stdOutput, g_stdError;

HANDLE StdHandle(char* which) { return reinterpret_cast<HANDLE>(which); }

}  // namespace

BOOL AllocConsole() {
    if (g_consoleOwned) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    g_consoleOwned = true;
    return TRUE;
}

BOOL FreeConsole() {
    g_consoleOwned = false;
    return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
    switch (which) {
        case STD_INPUT_HANDLE: return StdHandle(&g_stdInput);
        case STD_OUTPUT_HANDLE: return StdHandle(&g_stdOutput);
        case STD_ERROR_HANDLE: return StdHandle(&g_stdError);
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
}

// The handle is matched by address against the two output markers, so the input handle, null or a
// foreign value leaves fd at -1 and fails. With a valid handle, a zero count succeeds even when
// the buffer is null.
BOOL WriteConsoleA(HANDLE console, LPCVOID buffer, DWORD count, LPDWORD written, LPVOID) {
    if (written) *written = 0;
    int fd = -1;
    if (console == StdHandle(&g_stdOutput)) fd = STDOUT_FILENO;
    if (console == StdHandle(&g_stdError)) fd = STDERR_FILENO;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (buffer == nullptr && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        // One write may take fewer bytes than offered: with a count of 10 and a first result of 4,
        // the next call offers 6 from offset 4.
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero ends the loop as a failure too, since retrying might never finish. The caller
            // still learns how many bytes went out.
            if (written) *written = done;
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}
