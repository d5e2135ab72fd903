// Stand-in insides: no effect scripts load yet; the effects subsystem's own work
// replaces them.
#include "fx/fxscriptmgr.h"

FXSCRIPTMGR::~FXSCRIPTMGR() {
    chain.reset();
    scripts.clear();
}

void FXSCRIPTMGR::CreateEffectChain(FXSCRIPTMGR* registry) {
    if (!registry) return;
    registry->chain = std::make_unique<CUSTOMEFFECTCHAIN>(registry->context);
}
