// The program's lock primitive and its thread starter.
#pragma once

#include <atomic>

#include "platform/win32/kernel.h"

CRITICAL_SECTION* InitCriticalSection(void* memory);
void DeleteCriticalSection(CRITICAL_SECTION* section, const char* file, int line);
void EnterCriticalSection(CRITICAL_SECTION* section, const char* file, int line);
void LeaveCriticalSection(CRITICAL_SECTION* section, const char* file, int line);

using THREADFUNCTION = void (*)(void* data);

// What the started thread runs; the text and the integer are the caller's.
struct THREADPARAMS {
    THREADFUNCTION function = nullptr;
    void* data = nullptr;
    const char* text = nullptr;
    int value = 0;
};

struct THREADRECORD {
    DWORD threadId = 0;
    HANDLE handle = nullptr;
    THREADPARAMS* params = nullptr;
};

THREADRECORD* StartThread(THREADRECORD* record, THREADFUNCTION function, void* data, const char* text, int value);
// Ends the thread cooperatively: the thread's function is expected to watch its own
// stop flag; waits up to timeoutMs, then gives the thread up (logged) and leaves its
// parameter block alive until it ends: the record keeps handle and block, and a later
// call frees them once the thread has ended. True when the thread ended in time (or
// none ran).
bool StopThread(THREADRECORD* record, DWORD timeoutMs = 1000);
