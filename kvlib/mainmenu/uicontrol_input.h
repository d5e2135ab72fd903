// The start menu's interactive controls: the power bars (one of them bound to a
// setting), the four-state image and text buttons, the typing field, the drum list and
// the character thumbnail. Positions given to a constructor are shifted by the
// catalogue's origin at that moment; each control recomputes what it shows every draw.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mainmenu/uicontrol.h"

class ConfigImpl;

// A bar of 0..1, dragged with the mouse or moved by the held arrow keys while focused.
// Its name goes to the shell when a drag starts and again when it ends.
class CUIPowerBarControl : public CUIControl {
public:
    CUIPowerBarControl(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y);

    void SetFocus(bool focus) override { focused = focus; }
    bool CanFocus() override { return true; }
    bool HasFocus() override { return focused != 0; }
    bool IsClickable() override { return true; }
    void OnClick() override;  // starts the drag
    bool TakesLeftRight() override { return true; }
    void Draw(float dt) override;

    float GetFloatValue() const { return value; }
    void SetFloatValue(float newValue);  // limited to 0..1
    bool IsDragging() const { return dragging != 0; }

protected:
    std::int32_t x, y;
    float value = 0.5f;
    std::uint8_t dragging = 0;
    std::uint8_t focused = 0;
};

// A power bar that stands for a setting's range and writes its value back every draw.
class CUIPowerBarControl2 : public CUIPowerBarControl {
public:
    // The setting is found, or registered as an empty text setting; null is the key "".
    CUIPowerBarControl2(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y, const char* key);

    void Draw(float dt) override;
    ConfigImpl* GetSetting() const { return setting; }

private:
    ConfigImpl* setting;  // the registry's
};

// States of both four-state buttons.
enum UIButtonState : std::int32_t { UIStateNormal = 0, UIStateDisabled = 1, UIStateHover = 2, UIStatePressed = 3 };

// A button drawn as one of four catalogue images (-1 draws nothing). Its click comes from
// the shell; with auto-repeat it also clicks itself every frame once held over 0.11 s.
class CUIQuadStateImageControl : public CUIControl {
public:
    // hoverSound: a loaded sound id of the owner's, or null for none.
    CUIQuadStateImageControl(CUIGfxCatalogue* catalogue, std::int32_t imageNormal, std::int32_t imageDisabled,
                             std::int32_t imageHover, std::int32_t imagePressed, std::int32_t x, std::int32_t y,
                             const std::uint32_t* hoverSound);

    CUIControl* SetEnabled(bool enabled) override;
    void SetFocus(bool focus) override { focused = focus; }
    bool CanFocus() override { return focusable && state != UIStateDisabled; }
    bool HasFocus() override { return focused != 0; }
    bool IsClickable() override { return true; }
    void Draw(float dt) override;

    CUIQuadStateImageControl* SetFocusable(bool on) { focusable = on; return this; }
    CUIQuadStateImageControl* SetAutoRepeat(bool on) { autoRepeat = on; return this; }
    std::int32_t GetState() const { return state; }

    // Set by the owner: the button shows pressed, as a switch or check box that is on.
    std::uint8_t latched = 0;

private:
    template <class Button>
    friend void UIQuadStateTrack(Button& button, float dt, bool focusShowsHover);

    std::int32_t images[4];  // by state
    std::int32_t x, y;
    std::int32_t state = UIStateNormal;
    std::uint8_t focused = 0;
    std::uint8_t focusable = 1;
    std::uint8_t autoRepeat = 0;
    float holdTimer = 0.0f;
    const std::uint32_t* hoverSound;  // not owned
    std::uint8_t soundArmed;
};

// A filled, framed box with one line of text, its colours chosen by the state; used as a
// button, a check box or a tab (latched).
class CUIQuadStateTextControl : public CUIControl {
public:
    // text is taken over (*text is emptied; freed with delete[]). textColours and
    // fillColours: null, or four colours by state, each null for its default.
    CUIQuadStateTextControl(CUIGfxCatalogue* catalogue, char** text, std::int32_t x0, std::int32_t y0,
                            std::int32_t x1, std::int32_t y1, const UICOLOUR* textColours,
                            const UICOLOUR* fillColours, UICOLOUR frameColour, const std::uint32_t* hoverSound,
                            std::int32_t font);

    CUIControl* SetEnabled(bool enabled) override;
    void SetFocus(bool focus) override { focused = focus; }
    bool CanFocus() override { return focusable && state != UIStateDisabled; }
    bool HasFocus() override { return focused != 0; }
    bool IsClickable() override { return true; }
    void Draw(float dt) override;

    CUIQuadStateTextControl* SetFocusable(bool on) { focusable = on; return this; }
    std::int32_t GetState() const { return state; }
    const char* GetText() const { return text.get(); }

    // Set by the owner: the button shows pressed.
    std::uint8_t latched = 0;

private:
    template <class Button>
    friend void UIQuadStateTrack(Button& button, float dt, bool focusShowsHover);

    std::unique_ptr<char[]> text;
    std::int32_t x0, y0, x1, y1;
    std::int32_t state = UIStateNormal;
    std::int32_t font;
    std::uint8_t focused = 0;
    std::uint8_t focusable = 1;
    std::uint8_t autoRepeat = 0;  // no caller sets it
    float holdTimer = 0.0f;
    std::uint8_t soundArmed = 1;
    std::uint8_t hasSound;
    UIColour textColours[4];
    UIColour fillColours[4];
    UIColour frameColour;
    const std::uint32_t* hoverSound;  // not owned
};

// A typing field of character cells: what is typed (32..122 without the backslash) up to
// capacity - 1 characters, shown as stars when masked, scrolled so that its end and the
// caret stay visible.
class CUIInputControl : public CUIControl {
public:
    // text is copied and cut to capacity - 1 characters; null is empty. capacity counts
    // the terminator.
    CUIInputControl(CUIGfxCatalogue* catalogue, const char* text, std::int32_t capacity, std::int32_t cells,
                    std::int32_t x, std::int32_t y, bool masked);

    void SetFocus(bool focus) override { focused = focus; }
    bool CanFocus() override { return true; }
    bool HasFocus() override { return focused != 0; }
    void OnChar(char character) override;  // 8 removes the last character
    void Draw(float dt) override;

    const char* GetText() const { return text.get(); }

private:
    std::unique_ptr<char[]> text;  // capacity bytes
    std::int32_t capacity;
    std::int32_t cells;
    std::int32_t x, y;
    std::uint8_t focused = 0;
    std::uint8_t masked;
    float fillTimer = 0.0f;
};

// A drum: the selected item always sits in the highlight row and the others fade with
// their distance from it. The shown item follows the selection one item per frame; the
// selection callback runs when it arrives. Arrow steps come at most every 125 ms.
class CUIListControl : public CUIControl {
public:
    CUIListControl(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y, std::int32_t columns,
                   std::int32_t rows, std::int32_t highlightRow);

    void SetFocus(bool focus) override { focused = focus; }
    bool CanFocus() override { return true; }
    bool HasFocus() override { return focused != 0; }
    bool IsClickable() override { return true; }
    void OnClick() override;  // selects the clicked row
    bool TakesUpDown() override { return true; }
    void Step(std::int32_t delta, bool wrap, bool immediate) override;  // wrap is not used
    // Marks the selected item of a key list: 0 "[hit new key]" at 15, 1 blanks from 6 on.
    void Activate(std::int32_t mode) override;
    std::int32_t GetValue() override { return selection; }
    void SetValue(std::int32_t value) override;  // outside the items: nothing
    void Draw(float dt) override;

    // Takes the text over (*text is emptied; freed with delete[]); null adds an empty item.
    void AddItem(char** text);
    std::int32_t GetItemCount() const { return static_cast<std::int32_t>(items.size()); }
    const char* GetItem(std::int32_t index) const;  // null outside the items
    std::int32_t GetShownPosition() const { return shown; }

private:
    std::vector<std::unique_ptr<char[]>> items;
    std::int32_t x, y;
    std::int32_t columns, rows, highlightRow;
    std::int32_t shown = 0;
    std::int32_t selection = 0;
    std::uint8_t focused = 0;
    float fillTimer = 0.0f;
};

// A character slot: its portrait frame and the name (or the offer to create one) below.
class CUICharacterThumbnailControl : public CUIControl {
public:
    // name is copied; null or empty is a slot without a character.
    CUICharacterThumbnailControl(CUIGfxCatalogue* catalogue, std::int32_t x, std::int32_t y, bool marked,
                                 const char* name, std::int32_t slot);

    void SetFocus(bool focus) override { focused = focus; }
    bool CanFocus() override { return true; }
    bool HasFocus() override { return focused != 0; }
    bool IsClickable() override { return true; }
    void Draw(float dt) override;

    std::int32_t GetSlot() const { return slot; }
    const char* GetCharacterName() const { return name.get(); }  // null without a character

private:
    std::int32_t x, y;
    std::uint8_t marked;
    std::uint8_t focused = 0;
    std::unique_ptr<char[]> name;
    std::int32_t slot;
};
