// The world's particle pool. The effects subsystem's own work moves and draws the
// particles; this one keeps the arguments of every particle it is given, in order, so
// that what the world hands it can be read back.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "fx/worldgfx.h"

class PARTICLESYS : public BASEWORLDGFX {
public:
    // What one add call was given; ofKind marks AddParticleOfKind, whose texture and
    // flags come from the kind table (left 0 here).
    struct Added {
        bool ofKind;
        std::uint16_t kind;
        std::uint16_t texture;
        kvVector3 position;
        kvVector3 velocity;
        float colour[4];
        float size;
        std::uint32_t lifetime;
        std::uint32_t flags;
        float lightRadius;
    };

    explicit PARTICLESYS(HOSTCONTEXT* context) : BASEWORLDGFX(context, 0.0f) {}

    bool AddParticle(std::uint16_t kind, std::uint16_t texture, const kvVector3& position, const kvVector3& velocity,
                     const float colour[4], float size, std::uint32_t lifetime, std::uint32_t flags, float lightRadius);
    bool AddParticleOfKind(std::uint16_t kind, const kvVector3& position, const kvVector3& velocity,
                           const float colour[4], float size, std::uint32_t lifetime, float lightRadius);

    const std::vector<Added>& GetAdded() const { return added; }

private:
    std::vector<Added> added;
};
