// A clock that only moves when told to; Sleep advances it instead of waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "platform/testing.h"

namespace testsupport {

class FakeClock : public platform::testing::Clock {
public:
    // Installs itself as the layer's clock for its lifetime.
    explicit FakeClock(std::int64_t wallClockUnixNs = 1'700'000'000'000'000'000);
    // Starting where the monotonic clock stands, for code that took a time before the
    // fake clock came in and is still measuring from it.
    FakeClock(std::int64_t wallClockUnixNs, std::uint64_t monotonicNs);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void AdvanceMs(std::uint32_t milliseconds);
    void AdvanceNs(std::uint64_t nanoseconds);
    void SetWallClockUnixNs(std::int64_t ns) { wall_ = ns; }
    std::uint64_t SleptMs() const { return slept_; }

    std::uint64_t MonotonicNs() override { return mono_; }
    std::int64_t WallClockUnixNs() override { return wall_; }
    void Sleep(std::uint32_t milliseconds) override;

private:
    std::atomic<std::uint64_t> mono_{1'000'000'000};
    std::atomic<std::int64_t> wall_;
    std::atomic<std::uint64_t> slept_{0};
};

// A fake clock whose sleeps first wait (in real time, bounded) for something a peer
// does, so a wait of the code under test passes in no real time yet sees the peer.
class WaitingClock : public FakeClock {
public:
    explicit WaitingClock(std::function<bool()> ready) : ready_(std::move(ready)) {}
    void Sleep(std::uint32_t milliseconds) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (ready_ && !ready_() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        FakeClock::Sleep(milliseconds);
    }

private:
    std::function<bool()> ready_;
};

}  // namespace testsupport
