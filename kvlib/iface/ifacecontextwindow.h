// A context menu: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACECONTEXTWINDOW : public IFACESTUBWINDOW {
public:
    IFACECONTEXTWINDOW(std::int32_t entryKind, std::int32_t entries);
    std::int32_t GetEntryKind() const { return entryKind; }
    std::int32_t GetEntries() const { return entries; }
    void SetEntryMask(std::uint32_t mask) { Take("SetEntryMask", nullptr, 0, mask); }

private:
    std::int32_t entryKind = {};
    std::int32_t entries = {};
};
