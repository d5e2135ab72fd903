// Cylinders, rings, a sphere and spirals of textured quads about an anchor, animated by
// a time that runs with the effect's speed; once finished they fade over 0.3 s.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/World/userpoly.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace {

// Rebuilds a grid of quads on each Update from one row of a constant shape table, the anchor's
// current position and the running time, and queues it for drawing. The constructor looks the row
// up once through FindShape, and Update only reads it. The row's mode sets how the radius changes
// with height or time, which is what tells the shapes apart.
constexpr float psicylinder_TwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float psicylinder_TimeEpsilon = 1e-4f;

// Segments, rings, mode, vertical wave, fade by height, radius, height and texture factors.
constexpr std::array<PSICYLINDER::SHAPE, 7> psicylinder_Shapes{{
    {10, 1, 0, false, false, 1.0f, 3.0f, 0.1f, 0.0f},
    {10, 1, 2, false, false, 1.0f, 2.0f, 0.1f, 0.0f},
    {15, 15, 3, true, false, 1.0f, 1.0f, 0.2f, 0.2f},
    {20, 1, 1, false, true, 0.1f, 0.0f, 0.1f, 0.0f},
    {20, 1, 4, false, true, 0.1f, 0.06f, 0.5f, 0.0f},
    {10, 1, 5, false, false, 1.0f, 2.0f, 0.1f, 0.0f},
    {4, 1, 2, false, false, 1.0f, 1.0f, 0.1f, 0.0f},
}};

}  // namespace

// Shape numbers start at 1, so 1 to 7 map to rows 0 to 6; 0 and anything above 7 give null.
const PSICYLINDER::SHAPE* PSICYLINDER::FindShape(BYTE shape) {
    if (shape < 1 || shape > psicylinder_Shapes.size()) return nullptr;
    return &psicylinder_Shapes[shape - 1];
}

PSICYLINDER::PSICYLINDER(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4],
                         BYTE shape, WORD textureIndex, float heightOffset, float, float radius, float speed,
                         bool scalable)
    : PSIGFXEFFECT(context, owner, scalable), anchor(anchor), shape(FindShape(shape)), heightOffset(heightOffset),
      radius(radius), speed(speed) {
    std::copy(colour, colour + 4, this->colour);
    texture = HoldTexture(textureIndex, BeamBank);
}

std::int32_t PSICYLINDER::Update(float dt, const kvTransform&) {
    if (!anchor) return Ended;
    float fade = 1.0f;
    if (finishing) {
        remaining -= dt;
        if (remaining <= psicylinder_TimeEpsilon) return Ended;
        fade = remaining / FadeTime;
    }
    time += dt * speed;
    // An unknown shape draws nothing but is still kept, and ends through the same fade once
    // finishing.
    if (!shape) return Keep;

    const SHAPE& s = *shape;
    const float t = time;
    const float r = s.radiusFactor * radius;
    const kvVector3& a = anchor->position;
    // For the fading shapes this stays 1 up to t 0.5, is 0.5 at t 1.25, reaches 0 at t 2 and is
    // negative after that.
    float heightAlpha = 1.0f;
    // The fade by height follows the animation time: the ring thins out as it spreads.
    if (s.fadeByHeight) heightAlpha = std::min(1.0f, 1.0f - (std::fabs(t) - 0.5f) / 1.5f);
    const float alpha = colour[3] * fade * heightAlpha;
    if (s.fadeByHeight && alpha < 0.0f) return Keep;  // every vertex of every cell is below 0

    // Both indices run one past the last cell. At i equal to segments the angle is a full turn,
    // which closes the ring, while u is a whole 1 further on, so the texture does not run
    // backwards across the last segment.
    auto vertex = [&](int i, int j) {
        const float around = psicylinder_TwoPi * static_cast<float>(i) / static_cast<float>(s.segments);
        const float up = static_cast<float>(j) / static_cast<float>(s.rings);
        float w = 1.0f;
        switch (s.mode) {
        case 1: w = (0.4f * static_cast<float>(j) + t) / 1.5f; break;
        case 2: w = 1.0f - up; break;
        // Together with the cosine height below this traces a full circle, giving a sphere when
        // the radius and height factors are equal. Past half way w is negative, which puts the
        // vertex on the opposite side.
        case 3: w = std::sin(psicylinder_TwoPi * up); break;
        case 4: w = t / 1.5f; break;
        case 5: w = up; break;
        default: break;
        }
        // The wave is centred on the height offset and reaches equally above and below it; the
        // other shapes rise from it ring by ring.
        const float y = s.verticalWave ? std::cos(psicylinder_TwoPi * up) * radius * s.heightFactor
                                       : static_cast<float>(j) * s.heightFactor * radius;
        const kvVector3 at{a.X + std::sin(around) * r * w, a.Y + heightOffset + y, a.Z + std::cos(around) * r * w};
        const float u = static_cast<float>(i) / static_cast<float>(s.segments) + t * s.textureFactorU;
        return Vertex(at, colour, std::max(alpha, 0.0f), u, up + t * s.textureFactor);
    };
    for (int j = 0; j < s.rings; ++j)
        for (int i = 0; i < s.segments; ++i) {
            // The corners go round the cell's edge. Neighbouring cells compute their shared
            // corners from the same indices, so the edges meet.
            const kvUserVertex quad[4] = {vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)};
            QueuePoly(quad, 4, texture, kvUserPoly_Textured, 1.0f);
        }
    return Keep;
}
