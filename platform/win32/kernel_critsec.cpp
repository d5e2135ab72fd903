// Critical sections: recursive locks owned by the entering thread.
#include <atomic>
#include <mutex>

#include "platform/win32/kernel.h"

namespace {

// A section that was never initialised (zeroed storage) gets its lock on first use rather
// than crashing; two threads racing to that first use agree on one lock.
std::recursive_mutex* LockOf(CRITICAL_SECTION* section) {
    std::atomic_ref<void*> impl(section->impl);
    void* current = impl.load(std::memory_order_acquire);
    if (current != nullptr) return static_cast<std::recursive_mutex*>(current);
    auto* fresh = new std::recursive_mutex();
    if (impl.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return static_cast<std::recursive_mutex*>(current);
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (section != nullptr) section->impl = new std::recursive_mutex();
}

// Spinning buys nothing over the futex-based lock; the count is accepted and ignored.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD) {
    if (section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InitializeCriticalSection(section);
    return TRUE;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (section == nullptr) return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    if (section != nullptr) LockOf(section)->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return section != nullptr && LockOf(section)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section != nullptr && section->impl != nullptr) static_cast<std::recursive_mutex*>(section->impl)->unlock();
}
