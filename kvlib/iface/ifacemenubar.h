// The menu bar: the strip at the top of the screen in cursor mode. Eleven text buttons
// open or close the main windows (their listeners are those windows), each with the key
// bound to its window under it; "?" opens the help terminal page and "X" leaves cursor
// mode.
#pragma once

#include <array>
#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACETEXTBUTTON;

class IFACEMENUBAR : public IFACEWINDOW {
public:
    static constexpr int Listeners = 11;
    static constexpr std::uint16_t SkinTexture = 900;
    static constexpr std::uint16_t SkinGroup = 3;
    // The first window button's key is the key of this input action, the next one's the next.
    static constexpr std::int32_t FirstAction = 96;
    static constexpr std::int32_t FirstLeft = 132;
    static constexpr std::uint16_t WideCaptions = 400, NarrowCaptions = 420;
    static constexpr std::uint16_t ClickSound = 44;
    static constexpr std::int32_t HelpPage = 32;
    static constexpr std::uint32_t HostTerminalPage = 10102;

    // Chat channel, inventory, implants, armour, skill, faction info, build, mission
    // info, route, team and options, in this order. Laid out for the screen of the moment.
    explicit IFACEMENUBAR(const std::array<IFACEBUTTONLISTENER*, Listeners>& listeners);
    ~IFACEMENUBAR() override;

    bool Draw(float time) override;
    void OnButtonClick(IFACEOBJECT* button) override;

    // The window buttons react only in cursor mode.
    void SetButtonsActive(std::int32_t on);
    std::int32_t GetButtonsActive() const { return buttonsActive; }
    // Releases window button index as a click would and plays the click sound.
    void ClickWindowButton(int index);

    IFACEBUTTONLISTENER* GetListener(int index) const;
    IFACETEXTBUTTON* GetWindowButton(int index) const;
    IFACETEXTBUTTON* GetHelpButton() const { return help; }
    IFACETEXTBUTTON* GetExitButton() const { return exit; }
    std::int32_t GetGap() const { return gap; }
    std::int32_t GetHelpX() const { return helpX; }
    std::int32_t GetExitX() const { return exitX; }

private:
    std::array<IFACEBUTTONLISTENER*, Listeners> listeners;
    IFACESKINREF skin;
    std::array<IFACETEXTBUTTON*, Listeners> buttons{};
    IFACETEXTBUTTON* help = nullptr;
    IFACETEXTBUTTON* exit = nullptr;
    std::int32_t gap = 10;
    std::int32_t helpX = 730;
    std::int32_t exitX = 740;
    std::int32_t buttonsActive = 0;
};
