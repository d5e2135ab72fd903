// Events and mutexes.
#include <unordered_set>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_object.h"

namespace {

using platform::kernel::Changed;
using platform::kernel::Lock;

// After construction the flag changes only under the kernel lock: SetEvent raises it, ResetEvent
// or a satisfied wait on an auto-reset event lowers it.
struct EventObject final : KernelObject {
    EventObject(bool manualReset, bool signalled)
        : KernelObject(Kind::Event), manualReset(manualReset), signalled(signalled) {}

    bool Signalled(DWORD) const override { return signalled; }
    bool Acquire(DWORD) override {
        if (!manualReset) signalled = false;  // an auto-reset event lets exactly one waiter through
        return false;
    }

    const bool manualReset;
    bool signalled;  // guarded by the kernel lock
};

struct MutexObject;
// Every live mutex, so that a thread's end can abandon what it still owns. Leaked on purpose.
std::unordered_set<MutexObject*>& Mutexes() {
    static auto* mutexes = new std::unordered_set<MutexObject*>();
    return *mutexes;
}

struct MutexObject final : KernelObject {
    MutexObject() : KernelObject(Kind::Mutex) {
        std::lock_guard guard(Lock());
        Mutexes().insert(this);
    }
    // Takes the kernel lock, which is not recursive, so the last Unreference must happen with that
    // lock released.
    ~MutexObject() override {
        std::lock_guard guard(Lock());
        Mutexes().erase(this);
    }

    // The owner may take it again: it counts as signalled for its owner.
    bool Signalled(DWORD tid) const override { return owner == 0 || owner == tid; }
    // Relies on the mutex being free or already owned by tid. An owner that waits again only
    // deepens count. A new owner clears abandoned, so just the first wait after an abandonment
    // reports it.
    bool Acquire(DWORD tid) override {
        if (owner == tid) {
            ++count;
            return false;
        }
        owner = tid;
        count = 1;
        const bool wasAbandoned = abandoned;
        abandoned = false;
        return wasAbandoned;
    }

    // Guarded by the kernel lock; owner 0 means free (no thread has id 0).
    DWORD owner = 0;
    DWORD count = 0;
    bool abandoned = false;
};

// Holds a reference to a handle's object while checking that it is of the wanted kind.
template <typename T, KernelObject::Kind K>
struct TypedRef {
    explicit TypedRef(HANDLE handle) : object(platform::kernel::Reference(handle)) {
        // An object of the wrong kind stays referenced in object, so the destructor still drops
        // it, while get() returns null.
        if (object != nullptr && object->kind != K) SetLastError(ERROR_INVALID_HANDLE);
    }
    ~TypedRef() { platform::kernel::Unreference(object); }
    TypedRef(const TypedRef&) = delete;
    TypedRef& operator=(const TypedRef&) = delete;
    T* get() const { return object != nullptr && object->kind == K ? static_cast<T*>(object) : nullptr; }

    KernelObject* object;
};
using EventRef = TypedRef<EventObject, KernelObject::Kind::Event>;
using MutexRef = TypedRef<MutexObject, KernelObject::Kind::Mutex>;

}  // namespace

namespace platform::kernel {

void AbandonMutexesOf(DWORD tid) {
    // Id 0 marks a free mutex; without this check every free one would be flagged as abandoned.
    if (tid == 0) return;
    bool any = false;
    for (MutexObject* mutex : Mutexes()) {
        if (mutex->owner == tid) {
            mutex->owner = 0;
            mutex->count = 0;
            mutex->abandoned = true;
            any = true;
        }
    }
    if (any) Changed().notify_all();
}

}  // namespace platform::kernel

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR) {
    HANDLE handle = platform::kernel::Publish(new EventObject(manualReset != FALSE, initialState != FALSE));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SetEvent(HANDLE event) {
    // Declared before the guard so that it is destroyed after it: Unreference may delete the
    // object and must run without the kernel lock.
    EventRef ref(event);
    EventObject* object = ref.get();
    if (object == nullptr) return FALSE;
    std::lock_guard guard(Lock());
    object->signalled = true;
    // Wakes every waiter; for an auto-reset event the first satisfied wait consumes the signal and
    // the others go back to waiting.
    Changed().notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    EventRef ref(event);
    EventObject* object = ref.get();
    if (object == nullptr) return FALSE;
    std::lock_guard guard(Lock());
    // No notification is needed: lowering the flag cannot satisfy a wait.
    object->signalled = false;
    return TRUE;
}

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCSTR) {
    // The constructor takes the kernel lock itself, and so does Publish, so the guard covers only
    // Acquire.
    auto* mutex = new MutexObject();
    if (initialOwner != FALSE) {
        std::lock_guard guard(Lock());
        mutex->Acquire(GetCurrentThreadId());
    }
    HANDLE handle = platform::kernel::Publish(mutex);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    MutexRef ref(handle);
    MutexObject* mutex = ref.get();
    if (mutex == nullptr) return FALSE;
    std::lock_guard guard(Lock());
    // A free mutex has owner 0, so releasing it also fails here.
    if (mutex->owner != GetCurrentThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // For a mutex taken twice, count goes 2, 1, 0, and only the second release frees it and wakes
    // the waiters.
    if (--mutex->count == 0) {
        mutex->owner = 0;
        Changed().notify_all();
    }
    return TRUE;
}
