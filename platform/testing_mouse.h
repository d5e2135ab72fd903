// Seams through which tests drive the mouse: the DirectInput mouse device and the
// Windows cursor. Client code never includes this.
#pragma once

#include "platform/win32/types.h"

namespace platform::testing {

// --- the DirectInput mouse device ---
// Once a test sets a button, every device reads the buttons set here instead of SDL's.
void SetMouseButton(int index, bool down);  // index 0..7 in DirectInput order: left, right, middle, ...

struct MouseDeviceFaults {
    HRESULT create = S_OK;            // a failure here is what DirectInput8Create answers
    HRESULT createDevice = S_OK;      // ... and CreateDevice
    bool fourButtonsOnly = false;     // the eight-button format is refused
    bool noDataFormat = false;        // both formats are refused
    HRESULT cooperativeLevel = S_OK;  // ... and SetCooperativeLevel
};
void SetMouseDeviceFaults(const MouseDeviceFaults& faults);
void FailAcquire(int times);                 // the next n Acquire calls answer DIERR_OTHERAPPHASPRIO
void LoseMouseInput(int times);              // the next n reads answer DIERR_INPUTLOST and unacquire
void FailMouseRead(HRESULT result, int times);  // the next n reads answer result

struct MouseDeviceCounts {
    int acquireCalls = 0;
    int unacquireCalls = 0;
    int readCalls = 0;
    int liveInterfaces = 0;  // DirectInput interfaces not yet released
    int liveDevices = 0;     // devices not yet released
    bool acquired = false;   // whether the newest live device is acquired
};
MouseDeviceCounts MouseCounts();
// Back to SDL's buttons, no faults, counts at zero (live objects are still counted).
void ResetMouseDevice();

// --- the Windows cursor ---
// With the fake on, the cursor is a point only tests move: no SDL call is made.
void UseFakeCursor(bool on);
void MoveFakeCursor(LONG x, LONG y);  // as if the user moved the mouse
int SetCursorPosCalls();
// The system's swap setting for the primary and secondary buttons (starts unswapped).
void SetSystemButtonSwap(bool swapped);
bool SystemButtonSwap();

}  // namespace platform::testing
