// The world effects made from their creation records: lights, sounds, particles,
// decals and explosions. Each takes (context, record) or (context, record, creation
// time) and keeps a copy of the record until the real class lands.
#pragma once

#include <cstddef>
#include <span>

#include "fx/recordedworldgfx.h"

#define KV_RECORDGFX_CLASS(NAME)                                                                    \
    class NAME : public RECORDEDWORLDGFX {                                                          \
    public:                                                                                         \
        NAME(HOSTCONTEXT* context, std::span<const std::byte> record)                               \
            : RECORDEDWORLDGFX(#NAME, context, record, 0.0f) {}                                     \
    };
#define KV_TIMEDRECORDGFX_CLASS(NAME)                                                               \
    class NAME : public RECORDEDWORLDGFX {                                                          \
    public:                                                                                         \
        NAME(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime)           \
            : RECORDEDWORLDGFX(#NAME, context, record, creationTime) {}                             \
    };

KV_RECORDGFX_CLASS(CORONA)
KV_RECORDGFX_CLASS(ELECTRICBOLT)
KV_RECORDGFX_CLASS(DYNLIGHT)
KV_RECORDGFX_CLASS(SOUND)
KV_RECORDGFX_CLASS(STATICSOUND)
KV_RECORDGFX_CLASS(STEAMFX)
KV_RECORDGFX_CLASS(SPARKLES)
KV_RECORDGFX_CLASS(LIQUIDDROP)
KV_RECORDGFX_CLASS(ANTIGRAVPARTICLE)
KV_RECORDGFX_CLASS(BEAMFX)
KV_RECORDGFX_CLASS(DECALANIM)
KV_RECORDGFX_CLASS(RANGETEXTWINDOW)
KV_RECORDGFX_CLASS(PARTICLEFX)
KV_RECORDGFX_CLASS(DECALTEXT)
KV_RECORDGFX_CLASS(DecalQuaternion)
KV_RECORDGFX_CLASS(NEWANTIGRAVPARTICLE)

// PLASMAEXPLO has a constructor for each of its two record sizes.
KV_TIMEDRECORDGFX_CLASS(BIGEXPLO)
KV_TIMEDRECORDGFX_CLASS(DUMMYEXPLO)
KV_TIMEDRECORDGFX_CLASS(PLASMAEXPLO)
KV_TIMEDRECORDGFX_CLASS(RAYGUNCANNONEXPLO)
KV_TIMEDRECORDGFX_CLASS(FLASH)

#undef KV_RECORDGFX_CLASS
#undef KV_TIMEDRECORDGFX_CLASS
