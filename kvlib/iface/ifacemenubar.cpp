#include "iface/ifacemenubar.h"

IFACEMENUBAR::IFACEMENUBAR(const std::array<IFACEBUTTONLISTENER*, Listeners>& windows)
    : IFACESTUBWINDOW("menubar"), listeners(windows) {}

IFACEBUTTONLISTENER* IFACEMENUBAR::GetListener(int index) const {
    return index >= 0 && index < Listeners ? listeners[static_cast<std::size_t>(index)] : nullptr;
}
