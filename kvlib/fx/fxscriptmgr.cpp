// Stand-in insides: no effect scripts load from files yet and an instance only keeps
// what it was asked to show; the effects subsystem's own work replaces them.
#include "fx/fxscriptmgr.h"

#include <algorithm>
#include <strings.h>

FXSCRIPTMGR::~FXSCRIPTMGR() {
    effects.clear();
    chain.reset();
    scripts.clear();
}

void FXSCRIPTMGR::CreateEffectChain(FXSCRIPTMGR* registry) {
    if (!registry) return;
    registry->chain = std::make_unique<CUSTOMEFFECTCHAIN>(registry->context);
}

bool FXSCRIPTMGR::HasScript(const char* name) const {
    if (!name || !*name) return false;
    return std::any_of(scripts.begin(), scripts.end(),
                       [name](const std::string& known) { return strcasecmp(known.c_str(), name) == 0; });
}

void FXSCRIPTMGR::AddScript(const char* name) {
    if (!name || !*name || HasScript(name)) return;
    scripts.emplace_back(name);
}

FXSCRIPTEFFECT* FXSCRIPTMGR::CreateEffect(const char* name) {
    if (!HasScript(name)) return nullptr;
    effects.push_back(std::unique_ptr<FXSCRIPTEFFECT>(new FXSCRIPTEFFECT(name)));
    return effects.back().get();
}

bool FXSCRIPTMGR::Owns(const FXSCRIPTEFFECT* effect) const {
    return effect && std::any_of(effects.begin(), effects.end(),
                                 [effect](const std::unique_ptr<FXSCRIPTEFFECT>& held) { return held.get() == effect; });
}

bool FXSCRIPTMGR::TriggerEffect(FXSCRIPTEFFECT* effect, float progress, float step, const kvVector3& position,
                                const kvVector3& target, const kvVector3& direction) {
    // A freed instance is never touched: its memory is gone.
    if (!Owns(effect)) return false;
    effect->triggers.push_back({progress, step, position, target, direction});
    return true;
}

bool FXSCRIPTMGR::PlayEffectOnce(const char* name, const kvVector3& position, const kvVector3& direction) {
    FXSCRIPTEFFECT* effect = CreateEffect(name);
    if (!effect) return false;
    TriggerEffect(effect, 0.0f, 1.0f, position, position, direction);
    // Once played the instance has no more to do; keeping it would grow with every shot.
    FreeEffect(effect);
    ++playedOnce;
    lastPlayedOnce = name;
    return true;
}

void FXSCRIPTMGR::FreeEffect(FXSCRIPTEFFECT* effect) {
    auto held = std::find_if(effects.begin(), effects.end(),
                             [effect](const std::unique_ptr<FXSCRIPTEFFECT>& entry) { return entry.get() == effect; });
    if (held != effects.end()) effects.erase(held);
}
