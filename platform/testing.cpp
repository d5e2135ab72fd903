// The layer's randomness and its seam. The other seams live beside the code they drive.
#include "platform/testing.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <random>

namespace {

std::mutex& SourceLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
platform::testing::RandomSource& SourceSlot() {
    static auto* source = new platform::testing::RandomSource();
    return *source;
}

std::uint32_t SystemRandom() {
    std::uint32_t value = 0;
    ssize_t got;
    do {
        got = getrandom(&value, sizeof value, 0);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof value)) return value;
    static thread_local std::random_device device;  // where getrandom is missing
    return device();
}

}  // namespace

namespace platform::testing {

void SetRandomSource(RandomSource source) {
    std::lock_guard guard(SourceLock());
    SourceSlot() = std::move(source);
}

}  // namespace platform::testing

namespace platform {

std::uint32_t RandomU32() {
    testing::RandomSource source;
    {
        std::lock_guard guard(SourceLock());
        source = SourceSlot();
    }
    return source ? source() : SystemRandom();
}

}  // namespace platform
