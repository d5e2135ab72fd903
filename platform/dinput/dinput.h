// DirectInput 8 as the client uses it: one system mouse device read for its buttons.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/unknown.h"

#define DIRECTINPUT_VERSION 0x0800

#define DI_OK S_OK
#define DI_NOEFFECT (static_cast<HRESULT>(1))  // already (un)acquired
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE (static_cast<HRESULT>(0x80004002u))
#define DIERR_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define DIERR_DEVICENOTREG (static_cast<HRESULT>(0x80040154u))
#define DIERR_OTHERAPPHASPRIO (static_cast<HRESULT>(0x80070005u))
#define DIERR_NOTACQUIRED (static_cast<HRESULT>(0x8007000Cu))
#define DIERR_INPUTLOST (static_cast<HRESULT>(0x8007001Eu))
#define DIERR_ACQUIRED (static_cast<HRESULT>(0x800700AAu))
#define DIERR_OLDDIRECTINPUTVERSION (static_cast<HRESULT>(0x8007047Eu))

#define DISCL_EXCLUSIVE 0x1u
#define DISCL_NONEXCLUSIVE 0x2u
#define DISCL_FOREGROUND 0x4u
#define DISCL_BACKGROUND 0x8u

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysMouse;

// A device data format; the mouse device knows the two standard mouse formats below.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDataSize;  // size of the state GetDeviceState fills
    DWORD dwNumObjs;
};
extern const DIDATAFORMAT c_dfDIMouse;   // four buttons, DIMOUSESTATE
extern const DIDATAFORMAT c_dfDIMouse2;  // eight buttons, DIMOUSESTATE2

struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];  // bit 7 set while down
};
struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE) == 16 && sizeof(DIMOUSESTATE2) == 20);

class IDirectInputDevice8A : public IUnknown {
public:
    // The format must be set before Acquire, and can't change while acquired.
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    // One of exclusive/non-exclusive and one of foreground/background; foreground needs a window.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT Acquire() = 0;    // DI_NOEFFECT when already acquired
    virtual HRESULT Unacquire() = 0;  // DI_NOEFFECT when not acquired
    // size must be that of the set format: DIERR_INVALIDPARAM otherwise;
    // DIERR_INPUTLOST drops the acquisition; DIERR_NOTACQUIRED until acquired.
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
};
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;

class IDirectInput8A : public IUnknown {
public:
    // Only GUID_SysMouse exists; others answer DIERR_DEVICENOTREG.
    virtual HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) = 0;
};
using LPDIRECTINPUT8A = IDirectInput8A*;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, LPUNKNOWN outer);
