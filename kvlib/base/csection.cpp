#include "base/csection.h"

#include <new>

#include "host/errorlog.h"
#include "host/exception.h"
#include "platform/crt/crt.h"

CRITICAL_SECTION* InitCriticalSection(void* memory) {
    auto* section = new (memory) CRITICAL_SECTION;
    InitializeCriticalSection(section);
    return section;
}

// The file and line name the caller for a debugging build; nothing reads them here.
void DeleteCriticalSection(CRITICAL_SECTION* section, const char*, int) { DeleteCriticalSection(section); }
void EnterCriticalSection(CRITICAL_SECTION* section, const char*, int) { EnterCriticalSection(section); }
void LeaveCriticalSection(CRITICAL_SECTION* section, const char*, int) { LeaveCriticalSection(section); }

namespace {

// Faults become the fatal exception on this thread too, and nothing escapes it: an
// exception leaving a thread would end the process.
DWORD csection_ThreadEntry(LPVOID parameter) {
    crt::_set_se_translator(GetCrashTranslator());
    const auto* params = static_cast<const THREADPARAMS*>(parameter);
    try {
        params->function(params->data);
    } catch (...) {
        LogMessage("@ETHREAD : Exception in thread %s", params->text ? params->text : "");
        return static_cast<DWORD>(-1);
    }
    return 0;
}

}  // namespace

THREADRECORD* StartThread(THREADRECORD* record, THREADFUNCTION function, void* data, const char* text, int value) {
    auto* params = new THREADPARAMS{function, data, text, value};
    record->params = params;
    record->threadId = 0;
    record->handle = CreateThread(nullptr, 0, &csection_ThreadEntry, params, 0, &record->threadId);
    if (!record->handle) {
        LogMessage("@ETHREAD : Creating thread %s failed (%u)", text ? text : "", static_cast<unsigned>(GetLastError()));
        // Nothing runs on the block, so it can go.
        delete params;
        record->params = nullptr;
    }
    return record;
}

bool StopThread(THREADRECORD* record, DWORD timeoutMs) {
    if (!record->handle) {
        delete record->params;
        record->params = nullptr;
        return true;
    }
    const DWORD waited = WaitForSingleObject(record->handle, timeoutMs);
    if (waited != WAIT_OBJECT_0) {
        // The thread may still read its block: it stays with the record, which a later
        // call can stop once the thread has ended.
        LogMessage("@ETHREAD : Thread %s (id %u) did not stop within %u ms; given up",
                   record->params && record->params->text ? record->params->text : "",
                   static_cast<unsigned>(record->threadId), static_cast<unsigned>(timeoutMs));
        return false;
    }
    CloseHandle(record->handle);
    record->handle = nullptr;
    record->threadId = 0;
    delete record->params;
    record->params = nullptr;
    return true;
}
