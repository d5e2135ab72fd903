// The container window (its section is given): placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACEINFOTEXTWINDOW;

class IFACECONTAINERWINDOW : public IFACESTUBWINDOW {
public:
    IFACECONTAINERWINDOW(IFACEINFOTEXTWINDOW* infoText, std::int32_t kind, const char* section);
    IFACEINFOTEXTWINDOW* GetInfoText() const { return infoText; }
    std::int32_t GetKind() const { return kind; }
    bool TakeItem(const void* item) {
        Take("TakeItem", nullptr, 0, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(item)));
        return true;
    }

private:
    IFACEINFOTEXTWINDOW* infoText = {};
    std::int32_t kind = {};
};
