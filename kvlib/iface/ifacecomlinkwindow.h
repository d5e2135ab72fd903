// The chat channel window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACECOMLINKWINDOW : public IFACESTUBWINDOW {
public:
    IFACECOMLINKWINDOW();

    // An older layout file's custom channel mask does not carry over.
    void ResetCustomChannelMask() { ++maskResets; }
    int MaskResets() const { return maskResets; }

private:
    int maskResets = 0;
};
