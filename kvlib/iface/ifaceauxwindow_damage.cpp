// The floating damage numbers: kept in a fixed array of slots, each living 3.2 s.
#include "iface/ifaceauxwindow.h"

void IFACEAUXWINDOW::AddDamageNumber(float, const AUXDAMAGEINFO& info) {
    // The first free slot; with none free the event is dropped. The paths a number takes
    // come with the numbers' drawing.
    for (AUXDAMAGESLOT& slot : damageSlots) {
        if (slot.life >= 0.01f) continue;
        slot.life = DamageLife;
        slot.position = info.position;
        slot.value = info.value;
        slot.missed = info.missed;
        slot.second = info.second;
        slot.damageType = info.damageType;
        return;
    }
}

// Drawn by the numbers' own work; nothing is drawn yet.
void IFACEAUXWINDOW::DrawDamageNumbers(float) {}
