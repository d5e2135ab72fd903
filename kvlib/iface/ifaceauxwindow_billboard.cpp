// The billboard over the current target: its brackets, name, clan and faction lines, rank
// and health bar.
#include "iface/ifaceauxwindow.h"

// Drawn by the billboard's own work; nothing is drawn yet.
void IFACEAUXWINDOW::DrawBillboard(float, BASEWORLDACTOR*) {}
