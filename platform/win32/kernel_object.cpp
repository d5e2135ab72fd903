// The handle table and CloseHandle.
#include "platform/win32/kernel_object.h"

#include <unordered_set>

#include "platform/win32/kernel.h"

namespace {

// A pseudo handle names "the caller" and is never opened or closed.
struct PseudoObject final : KernelObject {
    explicit PseudoObject(Kind kind) : KernelObject(kind) {}
    // A thread never sees itself end, and the process is running while anyone asks.
    bool Signalled(DWORD) const override { return false; }
    bool Acquire(DWORD) override { return false; }
};

// Leaked on purpose: detached threads may still close handles while statics are destroyed.
std::unordered_set<KernelObject*>& Table() {
    static auto* table = new std::unordered_set<KernelObject*>();
    return *table;
}

}  // namespace

namespace platform::kernel {

std::mutex& Lock() {
    static auto* lock = new std::mutex();
    return *lock;
}

std::condition_variable& Changed() {
    static auto* changed = new std::condition_variable();
    return *changed;
}

KernelObject* CurrentThreadPseudo() {
    static PseudoObject object(KernelObject::Kind::PseudoThread);
    return &object;
}

KernelObject* CurrentProcessPseudo() {
    static PseudoObject object(KernelObject::Kind::PseudoProcess);
    return &object;
}

HANDLE Publish(KernelObject* object) {
    std::lock_guard guard(Lock());
    Table().insert(object);
    return object;
}

KernelObject* Reference(HANDLE handle) {
    if (handle == CurrentThreadPseudo() || handle == CurrentProcessPseudo()) return handle;
    {
        std::lock_guard guard(Lock());
        if (Table().count(handle) != 0) {
            handle->refs.fetch_add(1);
            return handle;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

void Unreference(KernelObject* object) {
    if (object == nullptr || object->kind == KernelObject::Kind::PseudoThread ||
        object->kind == KernelObject::Kind::PseudoProcess)
        return;
    if (object->refs.fetch_sub(1) == 1) delete object;
}

}  // namespace platform::kernel

BOOL CloseHandle(HANDLE handle) {
    using platform::kernel::CurrentProcessPseudo;
    using platform::kernel::CurrentThreadPseudo;
    if (handle == CurrentThreadPseudo() || handle == CurrentProcessPseudo()) return TRUE;
    {
        std::lock_guard guard(platform::kernel::Lock());
        if (Table().erase(handle) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // A running thread holds its own reference, so closing its handle only forgets it.
    platform::kernel::Unreference(handle);
    return TRUE;
}
