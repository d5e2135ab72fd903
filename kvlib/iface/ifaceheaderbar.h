// The title bar of a movable window: dragging it reports the movement to its listener
// (the popup window moves itself). It draws its draw parts.
#pragma once

#include <cstdint>

#include "iface/ifacecontrol.h"

class IFACEHEADERBAR : public IFACECONTROL {
public:
    IFACEHEADERBAR(IFACEOBJECT* popup, const RECT* rect, IFACEHEADERBARLISTENER* listener);

    bool OnPress(std::int32_t x, std::int32_t y) override;
    // While dragging: the movement since the last point, then that point becomes the last.
    bool OnDragMove(std::int32_t x, std::int32_t y) override;
    bool OnRelease(std::int32_t x, std::int32_t y) override;  // ends the drag; takes no focus

    BYTE IsDragging() const { return dragging; }
    void SetListener(IFACEHEADERBARLISTENER* to) { listener = to; }

private:
    IFACEHEADERBARLISTENER* listener;  // not owned
    BYTE dragging = 0;
    std::int32_t lastX = 0, lastY = 0;
};
