/*
 * Appends the arguments of each add call to one list and reports success.
 */
#include "fx/particlesys.h"

bool PARTICLESYS::AddParticle(std::uint16_t kind, std::uint16_t texture, const kvVector3& position,
                              const kvVector3& velocity, const float colour[4], float size, std::uint32_t lifetime,
                              std::uint32_t flags, float lightRadius) {
    // Four floats are copied, so colour must hold at least that many.
    added.push_back({false, kind, texture, position, velocity, {colour[0], colour[1], colour[2], colour[3]}, size,
                     lifetime, flags, lightRadius});
    return true;
}

bool PARTICLESYS::AddParticleOfKind(std::uint16_t kind, const kvVector3& position, const kvVector3& velocity,
                                    const float colour[4], float size, std::uint32_t lifetime, float lightRadius) {
    // The leading true marks the 0 texture and flags as not given, unlike zeros passed to
    // AddParticle.
    added.push_back({true, kind, 0, position, velocity, {colour[0], colour[1], colour[2], colour[3]}, size, lifetime,
                     0, lightRadius});
    return true;
}
