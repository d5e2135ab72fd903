// The target information panel at the top of the screen, and its copy that stays a
// moment after the target is gone.
#include "iface/ifaceauxwindow.h"

// Decided by the panel's own work; nothing is shown yet.
void IFACEAUXWINDOW::DecideTargetPanel(float, BASEWORLDACTOR*) {}

void IFACEAUXWINDOW::DrawPanelCopy(float) {}
