// The menu bar: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it. It keeps the eleven windows' button
// listeners it opens them by.
#pragma once

#include <array>
#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACEMENUBAR : public IFACESTUBWINDOW {
public:
    static constexpr int Listeners = 11;
    // Chat channel, inventory, implants, armour, skill, faction info, build, mission
    // info, route, team and options, in this order.
    explicit IFACEMENUBAR(const std::array<IFACEBUTTONLISTENER*, Listeners>& listeners);

    IFACEBUTTONLISTENER* GetListener(int index) const;
    // The window buttons react only in cursor mode.
    void SetButtonsActive(std::int32_t on) { buttonsActive = on; }
    std::int32_t GetButtonsActive() const { return buttonsActive; }

private:
    std::array<IFACEBUTTONLISTENER*, Listeners> listeners;
    std::int32_t buttonsActive = 0;
};
