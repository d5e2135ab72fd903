// Temporary effects on the player. For now the lists stay empty: nothing ticks, draws
// or is published, and clearing deletes whatever nodes there are.
#include "worldactor/player/baseplayer.h"

void BASEPLAYER::UpdateTempEffects(float, float) {}

void BASEPLAYER::UpdateTempEffectGfx(float, float) {}

void BASEPLAYER::UpdateEffectSprites(float, float) {}

void BASEPLAYER::ClearTempEffects() {
    clearingEffects = true;
    while (LIST* node = tempEffects.next) {
        node->ReleaseData();
        delete node;  // unlinks itself
    }
    clearingEffects = false;
}
