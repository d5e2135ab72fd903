// The system mouse on SDL2's mouse state. Buttons are reported as the hardware
// presses them; the system's swap setting is the reader's business.
#include "platform/dinput/dinput.h"

#include <SDL.h>

#include <array>
#include <cstring>

#include "platform/testing_mouse.h"

// Serves a mouse through DirectInput interfaces, with SDL as the source of buttons and motion.
// DirectInput8Create hands out a DirectInput, whose CreateDevice hands out a SysMouse; the caller
// then sets a data format, acquires the device and reads it with GetDeviceState. Both classes
// share g_seams, where the platform::testing functions plant button states and failures and from
// which they read the call and object counts. A planted failure counter is used up by the calls it
// fails.
const GUID IID_IDirectInput8A = {0x6b1e0c11u, 0x4f2a, 0x11d3, {0x9b, 0x71, 0x00, 0x10, 0x4b, 0x56, 0x49, 0x38}};
const GUID GUID_SysMouse = {0x6b1e0c12u, 0x4f2a, 0x11d3, {0x9b, 0x71, 0x00, 0x10, 0x4b, 0x56, 0x49, 0x38}};

// SetDataFormat recognises these two by address, so a copy with equal contents is refused.
// dwDataSize is the size GetDeviceState insists on: 16 bytes here, 20 for the eight-button format.
// The object counts are three axes plus the buttons, 3 + 4 = 7 and 3 + 8 = 11.
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 0x2u, sizeof(DIMOUSESTATE), 7};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 0x2u, sizeof(DIMOUSESTATE2), 11};

namespace {

struct MouseSeams {
    // Once set, this stays on until ResetMouseDevice, and it also holds reported motion at zero.
    bool fakeButtons = false;
    std::array<bool, 8> buttons{};
    platform::testing::MouseDeviceFaults faults;
    int acquireFailures = 0;
    int lostReads = 0;
    int failedReads = 0;
    HRESULT failedReadResult = S_OK;
    platform::testing::MouseDeviceCounts counts;
};
MouseSeams g_seams;

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Button bytes in DirectInput order: left, right, middle, then the extra buttons.
std::array<BYTE, 8> CurrentButtons() {
    std::array<BYTE, 8> bytes{};
    // Checked ahead of SDL, so planted buttons work without the video subsystem.
    if (g_seams.fakeButtons) {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = g_seams.buttons[i] ? 0x80 : 0;
        return bytes;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return bytes;
    const Uint32 mask = SDL_GetMouseState(nullptr, nullptr);
    // SDL numbers the middle button before the right one, so the table puts them in DirectInput
    // order. With only the right button held the mask is 0x4 and byte 1 becomes 0x80. Bytes 5 to 7
    // stay zero, as SDL names five buttons.
    const int order[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (int i = 0; i < 5; ++i) bytes[i] = (mask & SDL_BUTTON(order[i])) != 0 ? 0x80 : 0;
    return bytes;
}

class SysMouse;
// Not a reference: the constructor points it at the new device and the destructor clears it, so
// MouseCounts does not follow a deleted device.
SysMouse* g_newestDevice = nullptr;

// Starts with one reference, which belongs to the caller of CreateDevice. The destructor is
// private, so a device ends through Release alone.
class SysMouse final : public IDirectInputDevice8A {
public:
    SysMouse() {
        ++g_seams.counts.liveDevices;
        g_newestDevice = this;
    }
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Kept in a local because refs_ no longer exists after the delete.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (acquired_) return DIERR_ACQUIRED;
        if (format == nullptr || g_seams.faults.noDataFormat) return DIERR_INVALIDPARAM;
        // Refuses just the eight-button format, so that a caller's fallback to c_dfDIMouse can be
        // exercised.
        if (format == &c_dfDIMouse2 && g_seams.faults.fourButtonsOnly) return DIERR_INVALIDPARAM;
        if (format != &c_dfDIMouse && format != &c_dfDIMouse2) return DIERR_INVALIDPARAM;
        format_ = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (FAILED(g_seams.faults.cooperativeLevel)) return g_seams.faults.cooperativeLevel;
        const DWORD exclusive = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD ground = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        // Exactly one flag of each pair must be set. For example 0x6, non-exclusive and
        // foreground, passes; 0x3 sets both exclusive flags and neither ground flag, so it is
        // refused, as is a bit above 0x8.
        if ((flags & ~0xFu) != 0 || (exclusive != DISCL_EXCLUSIVE && exclusive != DISCL_NONEXCLUSIVE) ||
            (ground != DISCL_FOREGROUND && ground != DISCL_BACKGROUND))
            return DIERR_INVALIDPARAM;
        if (ground == DISCL_FOREGROUND && window == nullptr) return DIERR_INVALIDPARAM;
        return DI_OK;
    }

    HRESULT Acquire() override {
        ++g_seams.counts.acquireCalls;
        if (format_ == nullptr) return DIERR_INVALIDPARAM;
        // Comes before the acquired check, so a planted failure also hits a device that is already
        // acquired, and leaves it acquired.
        if (g_seams.acquireFailures > 0) {
            --g_seams.acquireFailures;
            return DIERR_OTHERAPPHASPRIO;
        }
        if (acquired_) return DI_NOEFFECT;
        acquired_ = true;
        // SDL reports relative motion since the previous call. This call discards what built up
        // before the acquisition, which the first read would otherwise return as one jump.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_GetRelativeMouseState(nullptr, nullptr);  // start motion afresh
        return DI_OK;
    }

    HRESULT Unacquire() override {
        ++g_seams.counts.unacquireCalls;
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        ++g_seams.counts.readCalls;
        if (data == nullptr || format_ == nullptr || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
        // A lost read drops the acquisition, so the caller must call Acquire before a read can
        // succeed again. The failed reads below leave it as it was.
        if (g_seams.lostReads > 0) {
            --g_seams.lostReads;
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        if (g_seams.failedReads > 0) {
            --g_seams.failedReads;
            return g_seams.failedReadResult;
        }
        if (!acquired_) return DIERR_NOTACQUIRED;

        // Zeroed first, so lZ reads 0, and so does the motion when buttons are planted or video is
        // not up.
        DIMOUSESTATE2 state{};
        if (!g_seams.fakeButtons && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            int dx = 0, dy = 0;
            // Reading uses the motion up: a second read straight after gives only what moved in
            // between.
            SDL_GetRelativeMouseState(&dx, &dy);
            state.lX = dx;
            state.lY = dy;
        }
        const auto buttons = CurrentButtons();
        std::memcpy(state.rgbButtons, buttons.data(), sizeof(state.rgbButtons));
        // The four-button state is the same layout cut short.
        std::memcpy(data, &state, size);
        return DI_OK;
    }

    bool acquired() const { return acquired_; }

private:
    ~SysMouse() override {
        --g_seams.counts.liveDevices;
        if (g_newestDevice == this) g_newestDevice = nullptr;
    }

    ULONG refs_ = 1;
    const DIDATAFORMAT* format_ = nullptr;
    bool acquired_ = false;
};

class DirectInput final : public IDirectInput8A {
public:
    DirectInput() { ++g_seams.counts.liveInterfaces; }
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // The device keeps no link to this object, so either may be released first.
    HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) override {
        if (device == nullptr) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer != nullptr) return DIERR_NOAGGREGATION;
        if (FAILED(g_seams.faults.createDevice)) return g_seams.faults.createDevice;
        if (!SameGuid(guid, GUID_SysMouse)) return DIERR_DEVICENOTREG;
        *device = new SysMouse();
        return DI_OK;
    }

private:
    ~DirectInput() override { --g_seams.counts.liveInterfaces; }
    ULONG refs_ = 1;
};

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, LPVOID* out, LPUNKNOWN outer) {
    if (out == nullptr) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DIERR_NOAGGREGATION;
    // An older version and a newer one get different answers: 0x0700 is refused as old, 0x0900 as
    // an invalid parameter.
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
    if (!SameGuid(iid, IID_IDirectInput8A)) return DIERR_NOINTERFACE;
    // The planted failure comes last, so wrong arguments still get their own error codes.
    if (FAILED(g_seams.faults.create)) return g_seams.faults.create;
    *out = static_cast<IDirectInput8A*>(new DirectInput());
    return DI_OK;
}

namespace platform::testing {

void SetMouseButton(int index, bool down) {
    // Set even for an index out of range; from here on buttons not yet planted read as up.
    g_seams.fakeButtons = true;
    if (index >= 0 && index < 8) g_seams.buttons[static_cast<std::size_t>(index)] = down;
}

void SetMouseDeviceFaults(const MouseDeviceFaults& faults) { g_seams.faults = faults; }
void FailAcquire(int times) { g_seams.acquireFailures = times; }
void LoseMouseInput(int times) { g_seams.lostReads = times; }
void FailMouseRead(HRESULT result, int times) {
    g_seams.failedReadResult = result;
    g_seams.failedReads = times;
}

MouseDeviceCounts MouseCounts() {
    MouseDeviceCounts counts = g_seams.counts;
    counts.acquired = g_newestDevice != nullptr && g_newestDevice->acquired();
    return counts;
}

void ResetMouseDevice() {
    const int interfaces = g_seams.counts.liveInterfaces;
    const int devices = g_seams.counts.liveDevices;
    // Clears faults, planted buttons and call counts. The live counts are put back because objects
    // that still exist will lower them when they are destroyed; from zero they would go negative.
    g_seams = MouseSeams{};
    g_seams.counts.liveInterfaces = interfaces;
    g_seams.counts.liveDevices = devices;
}

}  // namespace platform::testing
