// The star-shaped effects: elements wait, grow out of the anchor and stay grown; once the
// effect finishes the grown ones shrink back and the waiting ones never show.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Engine/angles.h"
#include "engine/World/userpoly.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace {

// The border between waiting and shown: a phase at or above it waits, one below it is drawn.
constexpr float psistar_HalfPi = std::numbers::pi_v<float> / 2.0f;
// Assigned and compared as this exact value, which is why a plain == on a float works.
constexpr float psistar_Dead = -1.0f;
constexpr float psistar_Settle = 16.0f;   // per second, toward the grown phase
// The phase at which growth stops; the sine of half pi less 0.1 is about 0.995, just short of full
// length.
constexpr float psistar_Grown = 0.1f;

// Phase per second needed to cover half pi in the given time: 1 second gives about 1.571. Times of
// 0.1 or less, zero included, take the fixed rate and so never divide.
float psistar_RateFor(float time) { return time > 0.1f ? psistar_HalfPi / time : PSISTAREFFECT::FastRate; }

}  // namespace

PSISTAREFFECT::PSISTAREFFECT(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4],
                             float density, float length, float spin, float growTime, float shrinkTime,
                             bool scalable, std::size_t maxElements, float spinFactor)
    : PSIGFXEFFECT(context, owner, scalable), anchor(anchor), length(length), growRate(psistar_RateFor(growTime)),
      shrinkRate(psistar_RateFor(shrinkTime)) {
    std::copy(colour, colour + 4, this->colour);
    // The minimum is 0, so there may be no elements; Update then keeps the effect until it is
    // finishing and ends it on that call.
    elements.resize(CountFor(density, static_cast<float>(maxElements), 0, maxElements));
    for (PSIPHASEDELEMENT& e : elements) {
        e.yaw = static_cast<float>(Random(360));
        e.pitch = static_cast<float>(Random(180) - 90);
        e.yawSpeed = static_cast<float>(Random(100) - 50) * spinFactor * spin;
        e.pitchSpeed = static_cast<float>(Random(100) - 50) * spinFactor * spin;
        // Adds up to about pi to the border, so the elements appear one by one. At a growTime of 1
        // second the longest wait is pi / 1.571, about 2 seconds.
        e.phase = static_cast<float>(Random(1000)) * 0.0031415927f + psistar_HalfPi;
    }
}

// The phase alone holds an element's state: it falls while waiting and growing, and rises again
// while shrinking.
std::int32_t PSISTAREFFECT::Update(float dt, const kvTransform&) {
    if (!anchor) return Ended;
    int left = 0;
    for (PSIPHASEDELEMENT& e : elements) {
        if (e.phase == psistar_Dead) continue;
        if (e.phase >= psistar_HalfPi) {
            if (finishing) {
                e.phase = psistar_Dead;  // never shown
                continue;
            }
            e.phase -= dt * growRate;
            ++left;
            continue;
        }
        e.yaw += e.yawSpeed;
        e.pitch += e.pitchSpeed;
        kvVector3 d{};
        AnglesToDirection(e.pitch, e.yaw, &d);
        // Drawn before the phase moves on, so an element that dies in this step is still shown
        // once more. The length is 0 at the border and grows as the phase falls.
        DrawElement(d, std::sin(psistar_HalfPi - e.phase));
        if (finishing) {
            // Shrinking starts from wherever the growth had got to, so a half-grown element is
            // gone sooner than a grown one.
            e.phase += dt * shrinkRate;
            if (e.phase >= psistar_HalfPi) {
                e.phase = psistar_Dead;
                continue;
            }
        } else {
            // From the border to 0.1 is about 1.47, which at 16 per second takes some 0.09
            // seconds; growTime sets the wait, not this growth. The max stops a long step from
            // overshooting.
            e.phase = std::max(psistar_Grown, e.phase - psistar_Settle * dt);
        }
        ++left;
    }
    // left matters only while finishing; before that the effect stays even when nothing is shown.
    return finishing && left == 0 ? Ended : Keep;
}

// ---- PSIRAYSTAR

PSIRAYSTAR::PSIRAYSTAR(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4],
                       float density, float length, float spin, float growTime, float shrinkTime, bool scalable)
    : PSISTAREFFECT(context, owner, anchor, colour, density, length, spin, growTime, shrinkTime, scalable,
                    MaxElements, 0.03f) {
    texture = HoldTexture(0, ParticleBank);
}

bool PSIRAYSTAR::DrawElement(const kvVector3& d, float a) {
    const kvVector3& from = anchor->position;
    // The inner end sits on the anchor's current position, so the star follows an anchor that
    // moves.
    const kvUserVertex ends[2] = {Vertex(from, colour, colour[3], 0.0f, 0.0f),
                                  Vertex(Along(from, d, a * 40.0f * scale * length), colour, colour[3], 1.0f, 1.0f)};
    return QueuePoly(ends, 2, texture, kvUserPoly_Beam, scale);
}

// ---- PSILIGHTNINGSPHERE

PSILIGHTNINGSPHERE::PSILIGHTNINGSPHERE(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor,
                                       const float colour[4], float density, float length, float spin, float growTime,
                                       float shrinkTime, bool scalable)
    : PSISTAREFFECT(context, owner, anchor, colour, density, length, spin, growTime, shrinkTime, scalable,
                    MaxElements, 0.12f) {
    texture = HoldTexture(4, BeamBank);
}

// Splits the grown length evenly over the segments, then bends and shifts each one with fresh
// random values on every call.
bool PSILIGHTNINGSPHERE::DrawElement(const kvVector3& d, float a) {
    const float bolt = a * 15.0f * scale * length;
    const float segment = bolt / static_cast<float>(Segments);
    kvVector3 p = anchor->position;
    kvVector3 dir = d;
    float alpha = colour[3];
    bool queued = true;
    for (int k = 0; k < Segments; ++k) {
        // Each segment turns a little from the one before: the bolt crackles.
        kvTransform turn{};
        kvTransform_SetRotationY(&turn, static_cast<float>(Random(12) - 6) * std::numbers::pi_v<float> / 180.0f);
        kvTransform_RotateX(&turn, static_cast<float>(Random(12) - 6) * std::numbers::pi_v<float> / 180.0f);
        // dir is both input and output, so the turns add up along the bolt instead of each
        // starting from d.
        kvTransform_Rotate(&turn, &dir, &dir);
        kvVector3 side{}, up{};
        // Taken again for each segment, because the turn above has changed dir and the old axes
        // would no longer be square to it.
        GetPerpendicularAxes(&dir, &side, &up);
        const float js = static_cast<float>(Random(100) - 50) / 100.0f * 4.0f;
        const float ju = static_cast<float>(Random(100) - 50) / 100.0f * 4.0f;
        kvVector3 next = Along(p, dir, segment);
        // The shift of up to about 2 each way follows scale but not a, so a barely grown bolt
        // still jitters at full strength.
        next = Along(Along(next, side, js * scale), up, ju * scale);
        const kvUserVertex ends[2] = {Vertex(p, colour, std::max(alpha, 0.0f), 0.0f, 0.0f),
                                      Vertex(next, colour, std::max(alpha, 0.0f), 1.0f, 1.0f)};
        // The call stands left of && so that it still runs after an earlier failure; the other way
        // round, one failure would skip the remaining segments.
        queued = QueuePoly(ends, 2, texture, kvUserPoly_Beam, 3.0f * scale) && queued;
        // Each segment is fainter than the last. An opacity of 100 gives 100, 68.125, 36.25 and
        // 4.375, then falls below zero, which the max above holds at 0.
        alpha -= 31.875f;
        // Carries the sideways shift along, so the next segment starts where this one ended and
        // the bolt has no gaps.
        p = next;
    }
    return queued;
}
