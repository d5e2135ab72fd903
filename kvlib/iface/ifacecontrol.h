// The base of every interactive element of the in-game interface: keyboard focus (one
// focused control for the whole HUD), a value byte for the owner and a tooltip text;
// and the GUI sound the controls play.
#pragma once

#include <cstdint>

#include "iface/ifaceobject.h"

class IFACECONTROL;

// The focused control of the HUD; null: none. The HUD root clears it when it is built.
IFACECONTROL* GetFocusedControl();
void SetFocusedControl(IFACECONTROL* control);
// The HUD mode, kept current by the HUD root; 2 is cursor mode.
std::int32_t GetIFACEHudMode();
void SetIFACEHudMode(std::int32_t mode);

constexpr std::int32_t IFACE_CursorMode = 2;

class IFACECONTROL : public IFACEOBJECT {
public:
    static constexpr std::uint16_t NoText = 0xFFFF;

    IFACECONTROL(IFACEOBJECT* parent, const RECT* rect);
    // A control destroyed while it holds the focus leaves none focused.
    ~IFACECONTROL() override;

    bool OnRelease(std::int32_t x, std::int32_t y) override;  // takes the focus
    bool GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) override;

    // Takes the focus from whichever control holds it; becomes focused only when it can.
    virtual void SetFocus();
    virtual void KillFocus();
    // Focused while the HUD is in cursor mode.
    virtual bool HasTextFocus();
    virtual void SetValue(BYTE value);
    virtual BYTE GetValue();
    // The tooltip's text; NoText in either: no tooltip.
    virtual void SetTextId(std::uint16_t id, std::uint16_t group);

    BYTE IsFocused() const { return focused; }
    BYTE CanFocus() const { return canFocus; }

protected:
    BYTE focused = 0;
    BYTE canFocus = 0;  // text boxes and text fields set it
    BYTE value = 0;
    std::uint16_t tooltipId = NoText;
    std::uint16_t tooltipGroup = NoText;
};

// Reads the console variable "ctrl_hudsfx": level = integer part of (value + 0.01).
std::int32_t GetHudSfxSetting();
// Plays the HUD sound (group 1) when the level is at least minLevel; needs a world to
// play in.
void PlayHudSound(std::uint16_t id, float volume, std::int32_t minLevel);

// The sounds the controls and the HUD play.
constexpr std::uint16_t IFACE_SoundPress = 44;
constexpr std::uint16_t IFACE_SoundEnter = 43;
constexpr std::uint16_t IFACE_SoundCursorOn = 40;
constexpr std::uint16_t IFACE_SoundCursorOff = 42;
