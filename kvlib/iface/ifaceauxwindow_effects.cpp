// The column of active effects at the right edge of the screen and its row tooltips.
#include "iface/ifaceauxwindow.h"

// Drawn by the effect column's own work; nothing is drawn yet.
void IFACEAUXWINDOW::DrawEffectColumn(float) {}

bool IFACEAUXWINDOW::GetEffectTooltip(std::int32_t, std::int32_t, std::int32_t, char*) { return false; }
