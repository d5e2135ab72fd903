/*
 * Every advance, Sleep's included, goes through AdvanceNs, which moves monotonic and wall time by
 * the same amount.
 */
#include "fake_clock.h"

namespace testsupport {

FakeClock::FakeClock(std::int64_t wallClockUnixNs) : wall_(wallClockUnixNs) {
    platform::testing::SetClock(this);
}

FakeClock::FakeClock(std::int64_t wallClockUnixNs, std::uint64_t monotonicNs)
    : mono_(monotonicNs), wall_(wallClockUnixNs) {
    platform::testing::SetClock(this);
}

// Sets null, not the clock installed before, so fake clocks do not nest.
FakeClock::~FakeClock() { platform::testing::SetClock(nullptr); }

void FakeClock::AdvanceNs(std::uint64_t nanoseconds) {
    mono_ += nanoseconds;
    wall_ += static_cast<std::int64_t>(nanoseconds);
}

// Widened before multiplying: 5000 ms is 5,000,000,000 ns, which would wrap in 32 bits.
void FakeClock::AdvanceMs(std::uint32_t milliseconds) { AdvanceNs(std::uint64_t{milliseconds} * 1'000'000); }

void FakeClock::Sleep(std::uint32_t milliseconds) {
    slept_ += milliseconds;
    AdvanceMs(milliseconds);
}

}  // namespace testsupport
