// Seams through which tests drive the platform layer. Client code never includes this.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// The layer's time source. The real one reads CLOCK_MONOTONIC and the system clock;
// tests install a fake (tests/support) whose Sleep advances time instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t MonotonicNs() = 0;        // since an arbitrary start
    virtual std::int64_t WallClockUnixNs() = 0;     // UTC, since 1970
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};
// Installs a clock (not owned); null restores the real clock.
void SetClock(Clock* clock);
Clock& RealClock();

// Process exit. The handler is called by ExitProcess with the code; it must not
// return (tests throw from it). Without a handler the process ends at once.
using ExitHandler = std::function<void(unsigned int code)>;
void SetExitHandler(ExitHandler handler);

// Entropy for the layer's own randomness (GUIDs, seeds); null restores the real source.
using RandomSource = std::function<std::uint32_t()>;
void SetRandomSource(RandomSource source);

// Message boxes: the handler sees text, caption and type and gives the answer.
using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned int type)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// Winsock: the version a start-up reports (default 2.2) and counts of calls.
void SetWinsockVersion(std::uint16_t version);
int WinsockStartupCalls();
int WinsockCleanupCalls();
void ResetWinsock();

// Winsock's adapter list: GetAdaptersInfo reports these instead of the host's
// interfaces (type is a MIB_IF_TYPE_* value). UseHostAdapters restores the host's.
struct TestAdapter {
    std::string name;
    unsigned int type = 0;
    std::array<std::uint8_t, 6> address{};
};
void SetAdapters(std::vector<TestAdapter> adapters);
void UseHostAdapters();

// Current value of the ShowCursor counter.
int CursorCounter();

// The volume serial number GetVolumeInformationA reports; nullopt reads the machine id again.
void SetVolumeSerial(std::optional<std::uint32_t> serial);
// The files the machine id is looked for in, in order; empty restores the system's.
void SetMachineIdFiles(std::vector<std::string> files);

// Debugger output: while recording, OutputDebugStringA's texts are kept as lines (a line
// ends at a line feed; a text without one is continued by the next). Starting clears them.
void RecordDebugOutput(bool on);
// The finished lines, then the unfinished rest (when there is one).
std::vector<std::string> DebugOutputLines();

}  // namespace platform::testing

namespace platform {
// The layer's randomness, through the seam above.
std::uint32_t RandomU32();
}  // namespace platform
