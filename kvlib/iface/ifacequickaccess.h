// The quick-access belt at the right edge: the ten quick slots of the character's gear,
// the active one framed, folding to a tab with its toggle button. A click on a slot shows
// its item in the information window. The bar is never closed and never raised.
#pragma once

#include <array>
#include <cstdint>

#include "iface/ifacewindow.h"

class IFACEGFXBUTTON2;
class IFACEINFOTEXTWINDOW;
class IFACEITEMSLOT;

class IFACEQUICKACCESS : public IFACEPOPUPWINDOW, public IFACEMOUSENOTIFIER {
public:
    static constexpr int Slots = 10;
    static constexpr std::uint16_t SkinTexture = 901;
    static constexpr std::uint16_t ButtonTexture = 900;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t Width = 108, Height = 431;
    static constexpr std::int32_t GearContainer = 2;
    static constexpr std::int32_t SlotStep = 38;
    static constexpr std::uint32_t MsgCharSystem = 108;
    static constexpr std::uint16_t SubGearItem = 20;
    static constexpr std::uint16_t SubActiveSlot = 25;
    static constexpr std::int32_t NoActiveSlot = 10;
    // The own-character byte at or above which the belt's mark shows.
    static constexpr std::int8_t MarkFrom = -32;

    explicit IFACEQUICKACCESS(IFACEINFOTEXTWINDOW* infoText);
    ~IFACEQUICKACCESS() override;

    bool Open() override;   // only sets the open flag
    bool Close() override;  // likewise: the belt stays open
    bool Draw(float time) override;
    void OnButtonClick(IFACEOBJECT* button) override;
    void OnSlotClick(IFACEOBJECT* slot, std::int32_t x, std::int32_t y) override;

    // Folds (false) or unfolds the belt; the shared belt-folded flag is the toggle's only.
    void SetExpanded(bool on);
    bool IsExpanded() const { return collapsed == 0; }

    IFACEINFOTEXTWINDOW* GetInfoText() const { return infoText; }
    IFACEITEMSLOT* GetSlot(int index) const;
    IFACEGFXBUTTON2* GetToggle() const { return toggle; }
    // The active quick slot the last frame asked (NoActiveSlot: none).
    std::int32_t GetActiveSlot() const { return activeSlot; }

private:
    void Fold(bool fold);

    VariantTexturePtr skin;
    IFACEINFOTEXTWINDOW* infoText = nullptr;
    std::array<IFACEITEMSLOT*, Slots> slots{};
    BYTE collapsed = 0;
    IFACEGFXBUTTON2* toggle = nullptr;
    std::int32_t activeSlot = NoActiveSlot;
};
