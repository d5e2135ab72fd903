// The tools a character holds like a weapon, each made with (context, owner, creation
// time). They record their arguments until the real classes land.
#pragma once

#include "worldactor/weapon/recordedweapon.h"

#define KV_TOOL_CLASS(NAME)                                                     \
    class NAME : public RECORDEDWEAPON {                                        \
    public:                                                                     \
        NAME(HOSTCONTEXT* context, void* owner, float creationTime)             \
            : RECORDEDWEAPON(#NAME, Shape::Tool, context, owner, creationTime, 0) {} \
    };

KV_TOOL_CLASS(SCANNERTOOL)
KV_TOOL_CLASS(REPAIRTOOL)
KV_TOOL_CLASS(FLASHLIGHT)
KV_TOOL_CLASS(MININGTOOL)
KV_TOOL_CLASS(HACKTOOL)
KV_TOOL_CLASS(IMPLANTTOOL)

#undef KV_TOOL_CLASS
