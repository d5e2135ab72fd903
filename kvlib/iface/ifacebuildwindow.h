// The build window: the thirteen work slots of the character's gear (12-24), start and
// stop for the controller's build commands, a progress bar with its percentage while a
// build runs, and the "?" and "X" buttons. Items dropped on it go into the free work
// slots, one each; a click on a slot shows its item in the information window.
#pragma once

#include <array>
#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACEGFXBUTTON2;
class IFACEINFOTEXTWINDOW;
class IFACEITEMSLOT;
class IFACETEXTBUTTON;

class IFACEBUILDWINDOW : public IFACEPOPUPWINDOW, public IFACEMOUSENOTIFIER {
public:
    static constexpr std::int32_t SlotCount = 13;
    static constexpr std::int32_t FirstWorkSlot = 12;
    static constexpr std::int32_t GearContainer = 2;
    static constexpr std::uint16_t FrameTexture = 913;
    static constexpr std::uint16_t BarTexture = 914;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::uint16_t HelpTopic = 20;
    static constexpr std::int32_t BarWidth = 203;
    static constexpr std::uint32_t MsgCharSystem = 108;
    static constexpr std::uint32_t MsgMoveItem = 134;
    static constexpr std::uint16_t SubGearItem = 20;
    static constexpr std::uint16_t SubStart = 120;
    static constexpr std::uint16_t SubBuildState = 124;
    static constexpr std::uint16_t SubStop = 173;

    explicit IFACEBUILDWINDOW(IFACEINFOTEXTWINDOW* infoText, IFACEOBJECT* parent = nullptr);
    ~IFACEBUILDWINDOW() override;

    bool Open() override;
    bool Close() override;
    bool Update(float dt) override;
    bool Draw(float time) override;
    bool OnFrame() override;
    bool Drop(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag) override;
    void OnButtonClick(IFACEOBJECT* button) override;
    void OnSlotClick(IFACEOBJECT* slot, std::int32_t x, std::int32_t y) override;

    IFACEINFOTEXTWINDOW* GetInfoText() const { return infoText; }
    IFACEITEMSLOT* GetSlot(std::int32_t index) const {
        return index >= 0 && index < SlotCount ? slots[static_cast<std::size_t>(index)] : nullptr;
    }
    IFACEGFXBUTTON2* GetStartButton() const { return start; }
    IFACEGFXBUTTON2* GetStopButton() const { return stop; }
    IFACETEXTBUTTON* GetHelpTextButton() const { return help; }
    IFACETEXTBUTTON* GetCloseTextButton() const { return close; }
    float GetTotalTime() const { return total; }
    float GetRemainingTime() const { return remaining; }
    std::int32_t GetProgress() const { return progress; }
    // The shown percentage ("75%"), empty without progress.
    const char* GetPercentText() const { return percent; }

private:
    void RefreshSlots();

    IFACESKINREF frame;
    IFACESKINREF bar;
    std::array<IFACEITEMSLOT*, SlotCount> slots{};
    IFACEGFXBUTTON2* start = nullptr;
    IFACEGFXBUTTON2* stop = nullptr;
    IFACETEXTBUTTON* help = nullptr;
    IFACETEXTBUTTON* close = nullptr;
    IFACEINFOTEXTWINDOW* infoText = nullptr;
    float total = -1.0f;
    float remaining = 0.0f;
    std::int32_t progress = 0;
    char percent[16] = {};
};
