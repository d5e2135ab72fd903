/*
 * Ties a new effect to its context's engine world, or to null when the context or its world
 * manager is missing.
 */
#include "fx/worldgfx.h"

#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"

BASEWORLDGFX::BASEWORLDGFX(HOSTCONTEXT* context, float time)
    : context(context),
      world(context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr),
      time(time) {}

void* BASEWORLDGFX::QueryInterface(std::int32_t kind) {
    // The two bases lie at different addresses, so the cast must come before the pointer turns
    // into void*.
    if (kind == 1) return static_cast<COMPONENT*>(this);
    if (kind == 7) return static_cast<WORLDGFX*>(this);
    return nullptr;
}
