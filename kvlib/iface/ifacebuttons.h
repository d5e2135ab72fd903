// The button family of the in-game interface: the push button, its caption, the text
// button, the bitmap buttons (plain and with a caption) and the window resize handle.
// Windows make them at fixed rectangles and hear their clicks through a listener and a
// notifier (neither owned).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "iface/ifacecontrol.h"

class IFACEBUTTON : public IFACECONTROL {
public:
    IFACEBUTTON(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                IFACEBUTTONNOTIFIER* notifier);

    bool Update(float dt) override;  // clears hover; the hover event sets it again
    bool OnPress(std::int32_t x, std::int32_t y) override;
    // Reports the click wherever the cursor is now.
    bool OnRelease(std::int32_t x, std::int32_t y) override;
    bool OnHover(std::int32_t x, std::int32_t y, BYTE leftDown) override;
    // Handled, so no click follows it.
    bool OnDoubleClick(std::int32_t x, std::int32_t y) override;
    bool OnEnter(std::int32_t x, std::int32_t y) override;
    bool OnOwnerOpened() override;

    virtual BYTE IsHover();
    virtual BYTE IsPressed();

    void SetActive(BYTE on) { active = on; }
    BYTE IsActive() const { return active; }
    void SetListener(IFACEBUTTONLISTENER* to) { listener = to; }
    void SetNotifier(IFACEBUTTONNOTIFIER* to) { notifier = to; }

protected:
    BYTE active = 0;
    BYTE hover = 0;
    BYTE pressed = 0;
    IFACEBUTTONLISTENER* listener;
    IFACEBUTTONNOTIFIER* notifier;
};

// A centred caption drawn in the colour set's text colour times an intensity.
class IFACETEXTBUTTONTEXT {
public:
    IFACETEXTBUTTONTEXT() = default;
    virtual ~IFACETEXTBUTTONTEXT() = default;

    // The same text as now changes nothing, the font included; null drops text and font.
    // A null font keeps the current one.
    void SetText(const char* text, std::shared_ptr<IFACEFont> font);
    void SetColor(float normal, float inactive, float hover);
    // Nothing when not visible, without text or font, or inactive with a negative
    // inactive intensity.
    void Draw(float time, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, BYTE visible,
              BYTE active, BYTE hover, const std::shared_ptr<IFACEFont>& defaultFont);

    // Null without text.
    const char* GetText() const { return hasText ? text.c_str() : nullptr; }
    const std::shared_ptr<IFACEFont>& GetFont() const { return font; }
    float GetNormalIntensity() const { return normalIntensity; }
    float GetInactiveIntensity() const { return inactiveIntensity; }
    float GetHoverIntensity() const { return hoverIntensity; }
    // The intensity the flags choose; negative: not drawn.
    float IntensityFor(BYTE active, BYTE hover) const;

protected:
    std::string text;
    bool hasText = false;
    std::shared_ptr<IFACEFont> font;
    float normalIntensity = 1.0f;
    float inactiveIntensity = 1.0f;
    float hoverIntensity = 1.0f;
};

// A button that draws only its caption; its window draws the background.
class IFACETEXTBUTTON : public IFACEBUTTON, public IFACETEXTBUTTONTEXT {
public:
    IFACETEXTBUTTON(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                    IFACEBUTTONNOTIFIER* notifier);
    bool Draw(float time) override;
};

// The image of the bitmap buttons and the resize handle: one texture with a source
// rectangle per state, drawn at the button's place plus an offset.
class IFACEBUTTONIMAGE {
public:
    enum { StateNormal = 0, StateHover = 1, StatePressed = 2, StateCount = 3 };

    IFACEBUTTONIMAGE() = default;
    ~IFACEBUTTONIMAGE();  // gives the texture back
    IFACEBUTTONIMAGE(const IFACEBUTTONIMAGE&) = delete;
    IFACEBUTTONIMAGE& operator=(const IFACEBUTTONIMAGE&) = delete;

    // The same pair changes nothing. Otherwise the held texture goes back and the new
    // one is fetched; the pair is kept only when it was found.
    void SetTexture(std::uint16_t id, std::uint16_t group);
    void SetStateRect(std::int32_t index, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom);
    // Checked shows the pressed image, or the hover image while hovered.
    const RECT& Choose(BYTE pressed, BYTE hover) const;
    // At the button's screen place plus the offset, at the source's size; false when the
    // blit failed.
    bool Draw(const IFACEOBJECT& button, BYTE pressed, BYTE hover) const;

    std::uint16_t textureId = 0xFFFF;
    std::uint16_t textureGroup = 0xFFFF;
    kvBitmap* bitmap = nullptr;
    RECT stateRects[StateCount]{};
    std::int32_t offsetX = 0, offsetY = 0;
    BYTE checked = 0;
    BYTE hoverDisabled = 0;
    // A button of its own colour; otherwise the colour set's "DefaultButton".
    BYTE tinted = 0;
    float tint[4] = {255.0f, 255.0f, 255.0f, 255.0f};

private:
    // What the texture manager counted for the bitmap (a missing id is served from id 0
    // of its group), so that exactly that goes back.
    std::uint16_t fetchedId = 0;
    std::uint16_t fetchedGroup = 0;
};

// A button drawn from one texture with a source rectangle per state.
class IFACEGFXBUTTON2 : public IFACEBUTTON {
public:
    IFACEGFXBUTTON2(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                    IFACEBUTTONNOTIFIER* notifier);

    bool Draw(float time) override;  // nothing while hidden or without a bitmap
    bool OnOwnerOpened() override;   // clears pressed unless checked
    BYTE IsPressed() override;       // pressed or checked

    void SetTexture(std::uint16_t id, std::uint16_t group) { image.SetTexture(id, group); }
    void SetStateRect(std::int32_t index, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom) {
        image.SetStateRect(index, left, top, right, bottom);
    }
    void SetImageOffset(std::int32_t dx, std::int32_t dy) {
        image.offsetX = dx;
        image.offsetY = dy;
    }
    void SetChecked(BYTE on) { image.checked = on; }
    void SetHoverDisabled(BYTE on) { image.hoverDisabled = on; }
    void SetHidden(BYTE on) { hidden = on; }  // hides the image only
    // The colour is copied; null goes back to "DefaultButton".
    void SetTint(const float* rgba) {
        image.tinted = rgba ? 1 : 0;
        if (rgba)
            for (int i = 0; i < 4; ++i) image.tint[i] = rgba[i];
    }

    BYTE IsChecked() const { return image.checked; }
    BYTE IsHidden() const { return hidden; }
    const IFACEBUTTONIMAGE& GetImage() const { return image; }
    const RECT& CurrentStateRect() const { return image.Choose(pressed, hover); }

protected:
    IFACEBUTTONIMAGE image;
    BYTE hidden = 0;
};

// A bitmap button with a caption over its image.
class IFACEGFXBUTTON3 : public IFACEGFXBUTTON2, public IFACETEXTBUTTONTEXT {
public:
    IFACEGFXBUTTON3(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                    IFACEBUTTONNOTIFIER* notifier);
    bool Draw(float time) override;
};

// The handle a window is resized by: its drags go to the listener, and it takes the
// HUD's drag so that no item drag starts from it. It reports no clicks.
class IFACERESIZEBUTTON : public IFACEBUTTON {
public:
    IFACERESIZEBUTTON(IFACEOBJECT* parent, const RECT* rect, IFACEBUTTONLISTENER* listener,
                      IFACEBUTTONNOTIFIER* notifier);

    bool Draw(float time) override;
    bool OnPress(std::int32_t x, std::int32_t y) override;
    // A refused drag keeps the last point, so the next one reports the whole movement.
    bool OnDragMove(std::int32_t x, std::int32_t y) override;
    bool OnRelease(std::int32_t x, std::int32_t y) override;
    bool OnHover(std::int32_t x, std::int32_t y, BYTE leftDown) override;
    bool BeginDrag(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) override;
    bool Drop(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) override;
    bool OnOwnerOpened() override;  // clears pressed unless checked
    BYTE IsPressed() override;      // pressed or checked

    void SetTexture(std::uint16_t id, std::uint16_t group) { image.SetTexture(id, group); }
    void SetStateRect(std::int32_t index, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom) {
        image.SetStateRect(index, left, top, right, bottom);
    }
    void SetImageOffset(std::int32_t dx, std::int32_t dy) {
        image.offsetX = dx;
        image.offsetY = dy;
    }
    void SetChecked(BYTE on) { image.checked = on; }
    void SetHoverDisabled(BYTE on) { image.hoverDisabled = on; }

    BYTE IsDragging() const { return dragging; }
    std::int32_t GetLastX() const { return lastX; }
    std::int32_t GetLastY() const { return lastY; }
    const IFACEBUTTONIMAGE& GetImage() const { return image; }

private:
    IFACEBUTTONIMAGE image;
    BYTE dragging = 0;
    std::int32_t lastX = 0, lastY = 0;
};

// The windows' caption buttons: sized to the caption in the big interface font, at
// (left, top), active, with the tooltip text (tooltip, group 3); tinted ones are dimmed
// while inactive and bright under the cursor. The caller adds it as a child.
IFACETEXTBUTTON* MakeIFACECaptionButton(IFACEOBJECT* parent, IFACEBUTTONLISTENER* listener, std::int32_t left,
                                        std::int32_t top, const char* caption, std::uint16_t tooltip, bool tinted);
// A bitmap button on the texture with its three state rectangles, active.
IFACEGFXBUTTON2* MakeIFACEGfxButton(IFACEOBJECT* parent, IFACEBUTTONLISTENER* listener, const RECT& place,
                                    std::uint16_t texture, std::uint16_t group, const RECT& normal, const RECT& hover,
                                    const RECT& pressed, IFACEBUTTONNOTIFIER* notifier = nullptr);
