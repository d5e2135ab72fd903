// Threads on pthreads.
//
// TerminateThread cannot stop a thread safely here (there is no way to kill one thread
// without leaving its locks and heap in an unknown state), so it abandons the thread:
// the handle reports the given exit code and waits on it return at once, while the
// real thread runs on detached until its routine returns, and its result is ignored.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_object.h"

namespace {

using platform::kernel::Changed;
using platform::kernel::Lock;

struct ThreadObject final : KernelObject {
    ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
        : KernelObject(Kind::Thread), start(start), parameter(parameter), suspendCount(suspended ? 1 : 0) {}

    bool Signalled(DWORD) const override { return finished; }
    bool Acquire(DWORD) override { return false; }

    const LPTHREAD_START_ROUTINE start;
    const LPVOID parameter;
    // Guarded by the kernel lock.
    DWORD tid = 0;
    bool started = false;
    DWORD suspendCount;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
};

// Under the kernel lock.
void Finish(ThreadObject* thread, DWORD exitCode) {
    if (!thread->finished) {
        thread->finished = true;
        thread->exitCode = exitCode;
    }
    platform::kernel::AbandonMutexesOf(thread->tid);
    Changed().notify_all();
}

void* ThreadMain(void* argument) {
    auto* thread = static_cast<ThreadObject*>(argument);
    bool run;
    {
        std::unique_lock lock(Lock());
        thread->tid = GetCurrentThreadId();
        thread->started = true;
        Changed().notify_all();
        Changed().wait(lock, [thread] { return thread->suspendCount == 0 || thread->finished; });
        run = !thread->finished;  // terminated before it was ever resumed
    }
    const DWORD exitCode = run ? thread->start(thread->parameter) : 0;
    {
        std::lock_guard guard(Lock());
        Finish(thread, exitCode);
    }
    platform::kernel::Unreference(thread);
    return nullptr;
}

// Finds a thread object behind a handle; pseudo handles give null with the pseudo flag set.
struct ThreadRef {
    explicit ThreadRef(HANDLE handle) : object(platform::kernel::Reference(handle)) {
        if (object != nullptr && object->kind == KernelObject::Kind::Thread) {
            thread = static_cast<ThreadObject*>(object);
        } else if (object != nullptr && object->kind == KernelObject::Kind::PseudoThread) {
            pseudo = true;
        } else if (object != nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
        }
    }
    ~ThreadRef() { platform::kernel::Unreference(object); }
    ThreadRef(const ThreadRef&) = delete;
    ThreadRef& operator=(const ThreadRef&) = delete;

    KernelObject* object;
    ThreadObject* thread = nullptr;
    bool pseudo = false;
};

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* thread = new ThreadObject(start, parameter, (flags & CREATE_SUSPENDED) != 0);
    thread->refs = 2;  // the handle's and the running thread's

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        const auto page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
        SIZE_T size = std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN);
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attributes, size);
    }
    pthread_t id;
    const int error = pthread_create(&id, &attributes, ThreadMain, thread);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete thread;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    HANDLE handle = platform::kernel::Publish(thread);
    // The id is the one the thread itself reports, so wait until it has told us.
    std::unique_lock lock(Lock());
    Changed().wait(lock, [thread] { return thread->started; });
    if (threadId != nullptr) *threadId = thread->tid;
    return handle;
}

DWORD ResumeThread(HANDLE handle) {
    ThreadRef ref(handle);
    if (ref.pseudo) return 0;  // the caller is evidently running
    if (ref.thread == nullptr) return static_cast<DWORD>(-1);
    std::lock_guard guard(Lock());
    const DWORD previous = ref.thread->suspendCount;
    if (previous > 0 && --ref.thread->suspendCount == 0) Changed().notify_all();
    return previous;
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
    ThreadRef ref(handle);
    if (ref.thread == nullptr) {
        if (ref.pseudo) SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(Lock());
    if (!ref.thread->finished) Finish(ref.thread, exitCode);
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    ThreadRef ref(handle);
    if (ref.thread == nullptr && !ref.pseudo) return FALSE;
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (ref.pseudo) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    std::lock_guard guard(Lock());
    *exitCode = ref.thread->exitCode;
    return TRUE;
}

// Accepted and ignored: raising a thread's priority needs privileges the game does not have.
BOOL SetThreadPriority(HANDLE handle, int) {
    ThreadRef ref(handle);
    return ref.thread != nullptr || ref.pseudo ? TRUE : FALSE;
}

DWORD GetCurrentThreadId() {
    static thread_local const DWORD id = static_cast<DWORD>(gettid());
    return id;
}

HANDLE GetCurrentThread() { return platform::kernel::CurrentThreadPseudo(); }
