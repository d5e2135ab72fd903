// The base of the start menu's controls. A control has a hit rectangle in screen pixels,
// an optional name (also the action word its click sends), an optional hint and the
// virtual operations through which the shell routes mouse, keys and focus and asks it
// to draw itself each frame. Colours are four floats r, g, b, a in 0..255. Every
// position a control is given is shifted by the catalogue's origin at that moment.
#pragma once

#include <cstdint>
#include <vector>

class CUIGfxCatalogue;
class CUIShell;

// A colour argument; null picks the control's default.
using UICOLOUR = const float*;

struct UIColour {
    float r = 0, g = 0, b = 0, a = 0;
    UIColour() = default;
    UIColour(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    // The given colour, or the fallback for null.
    static UIColour From(UICOLOUR colour, const UIColour& fallback) {
        return colour ? UIColour(colour[0], colour[1], colour[2], colour[3]) : fallback;
    }
    const float* Get() const { return &r; }
    bool operator==(const UIColour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Focus colours a control hands its focus listeners.
inline const UIColour UIFocusColour{57, 94, 66, 255};
inline const UIColour UINoFocusColour{51, 51, 51, 255};

class CUIControl {
public:
    explicit CUIControl(CUIGfxCatalogue* catalogue);
    virtual ~CUIControl();  // frees the hint and the listener list, not the listeners
    CUIControl(const CUIControl&) = delete;
    CUIControl& operator=(const CUIControl&) = delete;

    virtual CUIControl* SetEnabled(bool enabled);
    virtual bool HitTest(std::int32_t x, std::int32_t y);  // x0 <= x < x1 and y0 <= y < y1
    virtual void SetFocus(bool focus);
    virtual bool CanFocus();
    virtual bool HasFocus();
    virtual void OnChar(char character);
    virtual bool IsClickable();
    virtual void OnClick();  // a named control sends its name to the shell
    virtual bool TakesUpDown();
    virtual bool IsUpDownFallback();
    virtual bool IsLeftRightFallback();
    virtual bool TakesLeftRight();
    virtual void Step(std::int32_t delta, bool wrap, bool immediate);
    virtual void SetColour(UICOLOUR colour);
    virtual void Activate(std::int32_t mode);
    virtual CUIControl* AddFocusListener(CUIControl* listener);
    virtual std::int32_t GetValue();  // -1
    virtual void SetValue(std::int32_t value);
    virtual void Draw(float dt);  // dt in seconds
    virtual CUIControl* SetImageFlag(std::uint8_t flag);
    virtual const char* GetHint();  // "" without a hint
    // Takes the text over; *hint is emptied. The text is freed with delete[].
    virtual CUIControl* SetHint(char** hint);
    virtual CUIControl* SetFocusUnderline(std::uint8_t underline);
    virtual CUIControl* AlignLeft();
    virtual CUIControl* AlignCenter();
    virtual CUIControl* AlignRight();
    virtual CUIControl* AnchorRight();  // only static text acts on it

    CUIControl* SetName(const char* name) { this->name = name; return this; }  // not copied
    const char* GetName() const { return name; }
    // Each corner shifted by the catalogue's origin now.
    CUIControl* SetHitRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    // The shell's cursor and buttons (bit 0 primary, bit 1 secondary); all 0 without a shell.
    void GetMouseState(float* x, float* y, std::int32_t* buttons);
    // SetColour of every listener: the focus colour while HasFocus, else the other.
    void NotifyFocusListeners();

    void SetShell(CUIShell* shell) { this->shell = shell; }
    CUIShell* GetShell() const { return shell; }
    CUIGfxCatalogue* GetCatalogue() const { return catalogue; }
    std::int32_t GetAlignment() const { return alignment; }
    bool IsCentred() const { return centred != 0; }
    std::uint8_t GetImageFlag() const { return imageFlag; }
    std::uint8_t GetFocusUnderline() const { return focusUnderline; }
    void GetHitRect(std::int32_t* x0, std::int32_t* y0, std::int32_t* x1, std::int32_t* y1) const {
        *x0 = hitX0; *y0 = hitY0; *x1 = hitX1; *y1 = hitY1;
    }

    // Called when a list's selection settles; a plain function.
    void (*selectionCallback)() = nullptr;

protected:
    // The catalogue's image flag set to flag while the image draws, then back to 1.
    void DrawImage(std::int32_t image, std::int32_t x, std::int32_t y, std::uint8_t flag);

    CUIGfxCatalogue* catalogue;  // not owned
    CUIShell* shell = nullptr;   // not owned; set when the shell adopts the control
    const char* name = nullptr;  // not owned
    char* hint = nullptr;        // owned
    std::uint8_t imageFlag = 1;
    std::uint8_t focusUnderline = 0;
    std::uint8_t centred = 0;
    std::int32_t alignment = 0;  // 0 left, 1 centre, 2 right
    std::uint32_t stepTime;      // GetTimeMs at construction, then of the last limited list step
    std::vector<CUIControl*> focusListeners;  // not owned
    std::int32_t hitX0 = 0, hitY0 = 0, hitX1 = 0, hitY1 = 0;
};

// A copy made with new[] (freed with delete[]); null for null.
char* UICopyText(const char* text);
