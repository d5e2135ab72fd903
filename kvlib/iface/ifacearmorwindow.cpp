// Stand-in: the inventory subsystem's own work replaces what fills the record.
#include "iface/ifacearmorwindow.h"

ARMORWINDOWDATA g_ArmorWindowData;

void ClearArmorWindowData(ARMORWINDOWDATA* data) {
    if (data) *data = ARMORWINDOWDATA{};
}

IFACEArmorWindow::IFACEArmorWindow(IFACEINFOTEXTWINDOW* window) : IFACESTUBWINDOW("armor"), infoText(window) {}
