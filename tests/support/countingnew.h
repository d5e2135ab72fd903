// Counts the allocations a test's body makes, through replaced global allocation
// functions. Include it in exactly one source of an executable: the replacements are
// the executable's own. Counting is on only while a body runs, on the thread that runs it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced allocation functions pair malloc with free themselves; the compiler sees
// only the new and the free and warns of a mismatch that is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace countingnew {
inline thread_local bool counting = false;
inline std::atomic<long> allocations{0};

// What the body allocates.
template <class Body>
long Allocations(Body&& body) {
    allocations = 0;
    counting = true;
    body();
    counting = false;
    return allocations.load();
}
}  // namespace countingnew

void* operator new(std::size_t n) {
    if (countingnew::counting) ++countingnew::allocations;
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (countingnew::counting) ++countingnew::allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
