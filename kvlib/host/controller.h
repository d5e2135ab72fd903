// The mouse controller: buttons from the DirectInput mouse, movement as the cursor's
// distance from the window centre, which the controller puts the cursor back to.
#pragma once

#include <memory>

#include "base/object.h"
#include "platform/win32/types.h"

class CONTROLLER {
public:
    virtual ~CONTROLLER();
    virtual bool Recenter() = 0;
    virtual bool Update() = 0;                          // false when the device can't be read
    virtual bool GetAxis(int index, float* out) = 0;    // 0, 1, 2: x, y, z
    virtual bool Query() = 0;
    virtual bool GetButton(int index, float* out) = 0;  // index 8 or more leaves out untouched
    virtual bool Activate() = 0;
    virtual bool Deactivate() = 0;
    virtual bool FeedWindowMessage(WPARAM buttonFlags, LPARAM packedPosition) = 0;
};

// Where the controller finds the window's outer rectangle on screen and the display
// size the engine manager picked. The host installs it once its window and engine exist.
class MOUSEWINDOW {
public:
    virtual ~MOUSEWINDOW() = default;
    virtual BOOL GetWindowRect(HWND window, RECT* rect) = 0;
    virtual void GetDisplaySize(INT* width, INT* height) = 0;
};
// Not owned; null restores the default, a 0 x 0 display in a window at 0,0.
void SetMouseWindow(MOUSEWINDOW* source);

struct DINPUTMOUSEDEVICE;

class DINPUTMOUSE : public CONTROLLER, public ERRORCLASS {
public:
    // Throws EXCEPTION when DirectInput or the mouse device can't be set up.
    DINPUTMOUSE(HINSTANCE instance, HWND window);
    ~DINPUTMOUSE() override;
    DINPUTMOUSE(const DINPUTMOUSE&) = delete;
    DINPUTMOUSE& operator=(const DINPUTMOUSE&) = delete;

    bool Recenter() override;
    bool Update() override;
    bool GetAxis(int index, float* out) override;  // false for other indexes, out untouched
    bool Query() override;
    bool GetButton(int index, float* out) override;
    bool Activate() override;
    bool Deactivate() override;
    bool FeedWindowMessage(WPARAM buttonFlags, LPARAM packedPosition) override;

private:
    void Teardown();
    void ClearButtons();
    POINT WindowCentre() const;
    void MeasureMovement();
    HRESULT ReadState(BYTE (&buttons)[8]);

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    BYTE buttons[8] = {};
    HWND window = nullptr;
    std::unique_ptr<DINPUTMOUSEDEVICE> device;
};
