/*
 * Reads mouse buttons through DirectInput and movement from the Win32 cursor's offset to a centre
 * point. Update and FeedWindowMessage store both, and GetAxis and GetButton hand out what was
 * stored last. Measuring does not move the cursor, so offsets keep growing from the same centre
 * until Recenter is called. The window source behind the centre is shared by all instances.
 */
#include "host/controller.h"

#include <cstring>

#include "host/exception.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/cursor.h"

CONTROLLER::~CONTROLLER() = default;

// Holds raw COM pointers and has no destructor that releases them, so Teardown must run before the
// struct is freed.
struct DINPUTMOUSEDEVICE {
    LPDIRECTINPUT8A input = nullptr;
    LPDIRECTINPUTDEVICE8A mouse = nullptr;
};

namespace {

// How often one update re-acquires a device that keeps reporting lost input.
constexpr int kLostInputTries = 5;

// Lets WindowCentre call g_window without a null test. The centre is then 0,0 and the axes equal
// the raw cursor position.
class NoWindow final : public MOUSEWINDOW {
public:
    BOOL GetWindowRect(HWND, RECT* rect) override {
        *rect = RECT{0, 0, 0, 0};
        return TRUE;
    }
    void GetDisplaySize(INT* width, INT* height) override { *width = *height = 0; }
};
NoWindow g_noWindow;
MOUSEWINDOW* g_window = &g_noWindow;

}  // namespace

void SetMouseWindow(MOUSEWINDOW* source) { g_window = source != nullptr ? source : &g_noWindow; }

DINPUTMOUSE::DINPUTMOUSE(HINSTANCE instance, HWND window) : window(window), device(std::make_unique<DINPUTMOUSEDEVICE>()) {
    RegisterExitObject(this);
    // A constructor that throws never reaches the destructor, so the registration and any COM
    // objects made so far are undone here first.
    const auto fail = [this](const char* text) {
        Teardown();
        throw EXCEPTION("%s", text);
    };

    void* input = nullptr;
    if (FAILED(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &input, nullptr)))
        fail("DINPUTMOUSE : DInput Creation Failed");
    device->input = static_cast<LPDIRECTINPUT8A>(input);
    if (FAILED(device->input->CreateDevice(GUID_SysMouse, &device->mouse, nullptr)))
        fail("DINPUTMOUSE : Mouse dev Creation Failed");
    // The eight-button format is tried first, then the four-button one; ReadState copes with
    // either.
    if (FAILED(device->mouse->SetDataFormat(&c_dfDIMouse2)) && FAILED(device->mouse->SetDataFormat(&c_dfDIMouse)))
        fail("DINPUTMOUSE : SetDataFormat Failed");
    if (FAILED(device->mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
        fail("DINPUTMOUSE : SetCooperativeLevel failed");

    ClearButtons();
    device->mouse->Acquire();  // not yet in the foreground is fine: activation acquires again
    Recenter();
}

DINPUTMOUSE::~DINPUTMOUSE() { Teardown(); }

// The null tests cover a constructor that failed halfway. The mouse is released before the
// DirectInput object that created it, and the reset makes later device checks see null.
void DINPUTMOUSE::Teardown() {
    UnregisterExitObject(this);
    if (!device) return;
    if (device->mouse != nullptr) {
        device->mouse->Unacquire();
        device->mouse->Release();
        device->mouse = nullptr;
    }
    if (device->input != nullptr) {
        device->input->Release();
        device->input = nullptr;
    }
    device.reset();
}

void DINPUTMOUSE::ClearButtons() { std::memset(buttons, 0, sizeof(buttons)); }

// A window at 100,50 with an 800 x 600 display gives 500,350.
POINT DINPUTMOUSE::WindowCentre() const {
    RECT rect{0, 0, 0, 0};
    if (g_window->GetWindowRect(window, &rect) == FALSE) rect = RECT{0, 0, 0, 0};
    INT width = 0, height = 0;
    g_window->GetDisplaySize(&width, &height);
    // The display size, not the window's own: the two differ for a window smaller than the mode.
    return POINT{rect.left + width / 2, rect.top + height / 2};
}

// With the centre at 500,350 and the cursor at 510,340, x is 10 and y is -10. The wheel is not
// reported, so z stays 0.
void DINPUTMOUSE::MeasureMovement() {
    const POINT centre = WindowCentre();
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    x = static_cast<float>(cursor.x - centre.x);
    y = static_cast<float>(cursor.y - centre.y);
    z = 0.0f;
}

bool DINPUTMOUSE::Recenter() {
    const POINT centre = WindowCentre();
    SetCursorPos(centre.x, centre.y);
    return true;
}

// One read: the eight-button state, or the four-button one when the device was set up with it.
HRESULT DINPUTMOUSE::ReadState(BYTE (&out)[8]) {
    DIMOUSESTATE2 state{};
    HRESULT hr = device->mouse->GetDeviceState(sizeof(DIMOUSESTATE2), &state);
    if (hr == DIERR_INVALIDPARAM) {
        std::memset(&state, 0, sizeof(state));
        // The smaller structure has the same layout as the start of DIMOUSESTATE2, so it can be
        // read into the same variable; buttons 4 to 7 stay zero.
        hr = device->mouse->GetDeviceState(sizeof(DIMOUSESTATE), &state);
    }
    if (SUCCEEDED(hr)) std::memcpy(out, state.rgbButtons, sizeof(out));
    return hr;
}

bool DINPUTMOUSE::Update() {
    if (!device || device->mouse == nullptr) return false;
    BYTE read[8] = {};
    HRESULT hr = ReadState(read);
    // Makes at most five reads with four re-acquires between them. Activate also clears the
    // buttons, so giving up here leaves none held down.
    for (int lost = 1; hr == DIERR_INPUTLOST; ++lost) {
        if (lost >= kLostInputTries) return false;
        Activate();
        hr = ReadState(read);
    }
    if (FAILED(hr)) return false;
    // Only the high bit means pressed, so a held button is stored as 128. FeedWindowMessage stores
    // 1 instead, so callers should test for nonzero.
    for (int i = 0; i < 8; ++i) buttons[i] = static_cast<BYTE>(read[i] & 0x80);
    MeasureMovement();
    return true;
}

bool DINPUTMOUSE::GetAxis(int index, float* out) {
    switch (index) {
        case 0: *out = x; return true;
        case 1: *out = y; return true;
        case 2: *out = z; return true;
        default: return false;
    }
}

bool DINPUTMOUSE::Query() { return true; }

// Returns true even for an index out of range, so the caller must set out beforehand.
bool DINPUTMOUSE::GetButton(int index, float* out) {
    if (index >= 0 && index < 8) *out = static_cast<float>(buttons[index]);
    return true;
}

bool DINPUTMOUSE::Activate() {
    // Buttons released while the device was not acquired would otherwise still read as held.
    ClearButtons();
    if (!device || device->mouse == nullptr) return true;
    return SUCCEEDED(device->mouse->Acquire());
}

bool DINPUTMOUSE::Deactivate() {
    if (!device || device->mouse == nullptr) return true;
    return SUCCEEDED(device->mouse->Unacquire());
}

// Flags of 3 set buttons 0 and 1 to 1; the other buttons keep their state. The position argument
// is ignored because MeasureMovement asks for the cursor itself.
bool DINPUTMOUSE::FeedWindowMessage(WPARAM buttonFlags, LPARAM) {
    buttons[0] = static_cast<BYTE>(buttonFlags & 1);
    buttons[1] = static_cast<BYTE>((buttonFlags >> 1) & 1);
    MeasureMovement();
    return true;
}
