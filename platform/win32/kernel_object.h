// Kernel objects behind HANDLE, shared by the layer's thread, sync and wait code only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/win32/types.h"

// Every waitable's state is guarded by one lock and announced through one condition
// variable. The client has a handful of threads, so a single wake-all costs little and
// makes waits on several objects (including wait-all) simple to get right.
struct KernelObject {
    enum class Kind { Thread, Event, Mutex, PseudoThread, PseudoProcess };

    explicit KernelObject(Kind kind) : kind(kind) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    // Both run under the kernel lock. Signalled asks whether a wait by the thread
    // `tid` would be satisfied now; Acquire consumes the signal (auto-reset events
    // reset, mutexes become owned) and reports whether a mutex was abandoned.
    virtual bool Signalled(DWORD tid) const = 0;
    virtual bool Acquire(DWORD tid) = 0;

    const Kind kind;
    // One reference per open handle plus one per user in flight (a waiter, a running thread).
    std::atomic<int> refs{1};
};

namespace platform::kernel {

std::mutex& Lock();
std::condition_variable& Changed();

// The pseudo handles of GetCurrentThread and GetCurrentProcess.
KernelObject* CurrentThreadPseudo();
KernelObject* CurrentProcessPseudo();

// Enters a new object into the handle table; its initial reference belongs to the handle.
HANDLE Publish(KernelObject* object);
// Looks a handle up and takes a reference, or sets ERROR_INVALID_HANDLE and returns null.
// Pseudo handles are never counted. Call without the kernel lock held.
KernelObject* Reference(HANDLE handle);
// Drops a reference; the last one deletes the object. Call without the kernel lock held.
void Unreference(KernelObject* object);

// Called under the kernel lock when a thread ends: mutexes it still owns become abandoned.
void AbandonMutexesOf(DWORD tid);

}  // namespace platform::kernel
