// Seams through which tests set the keyboard the platform layer reports. Client code never
// includes this; only the entry's test hooks, which scripted child runs drive, do.
#pragma once

#include <cstdint>

namespace platform::testing {
// Holds or releases a virtual key as the event pump would.
void SetKeyDown(std::uint8_t virtualKey, bool down);
// Releases every key and lets GetKeyboardState succeed again.
void ResetKeyboard();
// Makes GetKeyboardState fail until reset, as it does without a message queue.
void FailKeyboardState(bool fail);
}  // namespace platform::testing
