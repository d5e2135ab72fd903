// The route window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACELARGEMAPWINDOW;
class IFACEMAPWINDOW;

class IFACEROUTEWINDOW : public IFACESTUBWINDOW {
public:
    IFACEROUTEWINDOW(IFACELARGEMAPWINDOW* largeMap, IFACEMAPWINDOW* map);
    IFACELARGEMAPWINDOW* GetLargeMap() const { return largeMap; }
    IFACEMAPWINDOW* GetMap() const { return map; }
    void SetPoint(const void* data, std::int32_t size) { Take("SetPoint", data, size); }
    void SetKind(std::int32_t kind) { Take("SetKind", nullptr, 0, kind); }

private:
    IFACELARGEMAPWINDOW* largeMap = {};
    IFACEMAPWINDOW* map = {};
};
