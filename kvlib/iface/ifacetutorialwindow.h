// The tutorial tip window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACETUTORIALWINDOW : public IFACESTUBWINDOW {
public:
    IFACETUTORIALWINDOW();
    // Whether a tutorial tip is up; the stub shows none.
    bool ShowsTutorial() const { return false; }
    void AddTip(std::uint16_t textId, std::uint16_t group) {
        Take("AddTip", nullptr, 0, (static_cast<std::int64_t>(group) << 16) | textId);
    }
};
