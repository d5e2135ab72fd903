// Critical sections: recursive locks owned by the entering thread.
//
// A futex word with three states (free, held, held with sleepers possible) and the owner
// kept beside it: an uncontended enter and leave cost one atomic operation each and no
// call into the C library, which matters on the send path that takes a station's lock
// per message. While the process has a single thread nobody can race, so the word is
// written plainly, as the C library does for its own locks; starting a thread orders
// those writes before anything the new thread reads.
#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/win32/kernel.h"

namespace {

constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kHeld = 1;
constexpr std::uint32_t kHeldWithSleepers = 2;

struct Section {
    std::atomic<std::uint32_t> state{kFree};
    // Written only by the thread that holds the lock; any other thread reading it sees
    // some other thread's tag or none, never its own, so a plain load tells re-entry.
    std::atomic<const void*> owner{nullptr};
    unsigned depth = 0;  // entries by the owner; touched only while held
    std::uint32_t spin = 0;
};

// One address per live thread, cheaper to take than a thread id.
const void* CurrentThreadTag() {
    static thread_local char tag;
    return &tag;
}

void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

bool TryTake(Section& s) {
    if (__libc_single_threaded) {
        if (s.state.load(std::memory_order_relaxed) != kFree) return false;
        s.state.store(kHeld, std::memory_order_relaxed);
        return true;
    }
    std::uint32_t expected = kFree;
    return s.state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
}

void Take(Section& s) {
    if (TryTake(s)) return;
    for (std::uint32_t i = 0; i < s.spin; ++i) {
        CpuRelax();
        if (s.state.load(std::memory_order_relaxed) == kFree && TryTake(s)) return;
    }
    // Mark the word so that the holder wakes a sleeper when it leaves.
    std::uint32_t seen = s.state.exchange(kHeldWithSleepers, std::memory_order_acquire);
    while (seen != kFree) {
        FutexWait(s.state, kHeldWithSleepers);
        seen = s.state.exchange(kHeldWithSleepers, std::memory_order_acquire);
    }
}

// A section that was never initialised (zeroed storage) gets its lock on first use rather
// than crashing; two threads racing to that first use agree on one lock.
Section* SectionOf(CRITICAL_SECTION* section) {
    std::atomic_ref<void*> impl(section->impl);
    void* current = impl.load(std::memory_order_acquire);
    if (current != nullptr) return static_cast<Section*>(current);
    auto* fresh = new Section();
    if (impl.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return static_cast<Section*>(current);
}

void Create(CRITICAL_SECTION* section, DWORD spinCount) {
    auto* made = new Section();
    made->spin = spinCount;
    section->impl = made;
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (section != nullptr) Create(section, 0);
}

// The count is how often a thread that finds the section held looks again before it sleeps.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount) {
    if (section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Create(section, spinCount);
    return TRUE;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (section == nullptr) return;
    delete static_cast<Section*>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    if (section == nullptr) return;
    Section& s = *SectionOf(section);
    const void* me = CurrentThreadTag();
    if (s.owner.load(std::memory_order_relaxed) == me) {
        ++s.depth;
        return;
    }
    Take(s);
    s.owner.store(me, std::memory_order_relaxed);
    s.depth = 1;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    if (section == nullptr) return FALSE;
    Section& s = *SectionOf(section);
    const void* me = CurrentThreadTag();
    if (s.owner.load(std::memory_order_relaxed) == me) {
        ++s.depth;
        return TRUE;
    }
    if (!TryTake(s)) return FALSE;
    s.owner.store(me, std::memory_order_relaxed);
    s.depth = 1;
    return TRUE;
}

// Leaving a section the thread does not hold is ignored, as it was with the C library's
// recursive mutex, which refuses an unlock by another thread.
void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section == nullptr || section->impl == nullptr) return;
    Section& s = *static_cast<Section*>(section->impl);
    if (s.owner.load(std::memory_order_relaxed) != CurrentThreadTag()) return;
    if (--s.depth > 0) return;
    s.owner.store(nullptr, std::memory_order_relaxed);
    // A sleeper means another thread: the exchange path then.
    if (__libc_single_threaded && s.state.load(std::memory_order_relaxed) == kHeld) {
        s.state.store(kFree, std::memory_order_relaxed);
        return;
    }
    if (s.state.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) FutexWakeOne(s.state);
}
