// Waits on threads, events and mutexes.
//
// Time-outs are measured in real time (steady_clock), not through the layer's clock
// seam: a wait is released by another thread, and a fake clock that only moves when a
// test says so would otherwise turn every timed wait into a hang.
#include <array>
#include <chrono>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_object.h"

namespace {

using platform::kernel::Reference;
using platform::kernel::Unreference;

struct References {
    std::array<KernelObject*, MAXIMUM_WAIT_OBJECTS> objects{};
    DWORD count = 0;
    ~References() {
        for (DWORD i = 0; i < count; ++i) Unreference(objects[i]);
    }
};

// Under the kernel lock: WAIT_TIMEOUT when the wait is not satisfied yet, else its result
// with the signals consumed.
DWORD TrySatisfy(const References& refs, bool waitAll, DWORD tid) {
    if (!waitAll) {
        for (DWORD i = 0; i < refs.count; ++i) {
            if (refs.objects[i]->Signalled(tid))
                return (refs.objects[i]->Acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
        return WAIT_TIMEOUT;
    }
    for (DWORD i = 0; i < refs.count; ++i) {
        if (!refs.objects[i]->Signalled(tid)) return WAIT_TIMEOUT;
    }
    DWORD result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < refs.count; ++i) {
        if (refs.objects[i]->Acquire(tid) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
    }
    return result;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    References refs;
    for (DWORD i = 0; i < count; ++i) {
        KernelObject* object = Reference(handles[i]);
        if (object == nullptr) return WAIT_FAILED;  // Reference set the error
        refs.objects[refs.count++] = object;
    }
    if (waitAll) {
        // Waiting for the same object twice at once has no meaning.
        for (DWORD i = 0; i < count; ++i) {
            for (DWORD j = i + 1; j < count; ++j) {
                if (refs.objects[i] == refs.objects[j]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }

    const DWORD tid = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(platform::kernel::Lock());
    for (;;) {
        const DWORD result = TrySatisfy(refs, waitAll != FALSE, tid);
        if (result != WAIT_TIMEOUT) return result;
        if (milliseconds == 0) return WAIT_TIMEOUT;
        if (milliseconds == INFINITE) {
            platform::kernel::Changed().wait(lock);
        } else if (platform::kernel::Changed().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the signal may have come with the deadline.
            return TrySatisfy(refs, waitAll != FALSE, tid);
        }
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
