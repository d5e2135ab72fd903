// Interlocked operations: sequentially consistent, as full barriers like their originals.
#include "platform/win32/kernel.h"

LONG InterlockedIncrement(volatile LONG* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(volatile LONG* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    // On failure the builtin stores the value it found, which is the old value either way.
    LONG old = comparand;
    __atomic_compare_exchange_n(target, &old, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return old;
}
