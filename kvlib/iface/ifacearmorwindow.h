// The armour window's record, kept across the window's openings. The inventory
// subsystem's own work replaces what fills it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "iface/ifacestubwindow.h"
#include "platform/win32/types.h"

class IFACEINFOTEXTWINDOW;

struct ARMORWINDOWSLOT {
    void* item = nullptr;
    void* bitmap = nullptr;
    BYTE state = 0;
    std::array<std::uint8_t, 64> block{};
};

struct ARMORWINDOWDATA {
    std::array<std::uint8_t, 32> lead{};
    std::array<ARMORWINDOWSLOT, 7> slots{};
    std::int32_t selected = 0;
    std::string tooltip;
};

// The one record the window uses; cleared once before the entry function runs.
extern ARMORWINDOWDATA g_ArmorWindowData;

// Sets every field of the record to zero or empty; null does nothing.
void ClearArmorWindowData(ARMORWINDOWDATA* data);

// The armour window: placed, listed and laid out by the HUD root; it opens and closes
// and draws nothing until the inventory subsystem's work fills it.
class IFACEArmorWindow : public IFACESTUBWINDOW {
public:
    explicit IFACEArmorWindow(IFACEINFOTEXTWINDOW* infoText);
    IFACEINFOTEXTWINDOW* GetInfoText() const { return infoText; }

private:
    IFACEINFOTEXTWINDOW* infoText = nullptr;
};
