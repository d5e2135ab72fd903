/*
 * Turns a press and the moves after it into steps for the listener, each measured from the
 * previous point: pressing at x 10, then moving to 13 and 15, reports 3 and 2.
 */
#include "iface/ifaceheaderbar.h"

IFACEHEADERBAR::IFACEHEADERBAR(IFACEOBJECT* popup, const RECT* rect, IFACEHEADERBARLISTENER* listener)
    : IFACECONTROL(popup, rect), listener(listener) {}

bool IFACEHEADERBAR::OnPress(std::int32_t x, std::int32_t y) {
    dragging = 1;
    lastX = x;
    lastY = y;
    return true;
}

bool IFACEHEADERBAR::OnDragMove(std::int32_t x, std::int32_t y) {
    if (!dragging) return true;
    if (listener) listener->OnHeaderBarDrag(x - lastX, y - lastY);
    lastX = x;
    lastY = y;
    return true;
}

bool IFACEHEADERBAR::OnRelease(std::int32_t, std::int32_t) {
    dragging = 0;
    return true;
}
