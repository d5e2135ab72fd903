// The loose screen texts of the overlay: the world-change check and warning, the network
// status line with its ping log, the score table and the GM information panel.
#include "iface/ifaceauxwindow.h"

// Each is the work of the status texts; none checks or draws anything yet.
void IFACEAUXWINDOW::CheckWorldChange(float) {}

void IFACEAUXWINDOW::DrawWorldChangeWarning(float) {}

void IFACEAUXWINDOW::DrawStatusLine(float) {}

void IFACEAUXWINDOW::DrawScoreTable(float) {}

void IFACEAUXWINDOW::DrawGmPanel(float) {}
