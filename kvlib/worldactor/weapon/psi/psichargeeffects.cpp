// The spark and ray effects that share the phased element life: a phase above pi waits,
// between 0 and pi the element shows, at 0 or below it is dead and reborn unless the
// effect is finishing. A finishing effect ends once nothing shows.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Engine/angles.h"
#include "engine/World/userpoly.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace {

// Four particle effects that fill a set of elements in the constructor and redraw them on each
// Update from the current anchor positions, keeping no vertices in between. psicharge_Step sorts
// an element by its phase and counts down a waiting one; the calling Update then draws a shown
// element, ages it at that effect's own rate, or gives a dead one a new start. Update returns
// Ended when an anchor pointer is null or when finishing finds no element shown, and Keep
// otherwise.
constexpr float psicharge_Pi = std::numbers::pi_v<float>;
// Pi divided by 1000, which turns a draw from Random(1000) into a fraction of pi: 500 gives about
// 1.57.
constexpr float psicharge_SpreadStep = 0.0031415927f;
// One and a half times pi over 1000. A draw of 666 gives about 3.139, so the reborn element shows
// partway through its life; 667 gives about 3.143, just above pi, and it waits first.
constexpr float psicharge_RebornStep = 0.004712389f;

void psicharge_CopyColour(float to[4], const float from[4]) { std::copy(from, from + 4, to); }

enum class psicharge_Life { Waiting, Shown, Dead };

// Counts a waiting element down; kills it when finishing.
psicharge_Life psicharge_Step(PSIPHASEDELEMENT& e, float countdown, bool finishing) {
    // The test is strict: a phase of exactly pi counts as shown, and the restarts that set the
    // phase to pi rely on that to skip the wait.
    if (e.phase > psicharge_Pi) {
        if (finishing)
            e.phase = -1.0f;
        else
            e.phase -= countdown;
        // Still Waiting even when this step took the phase to pi or below, so the element is first
        // drawn, or found dead, on the next update.
        return psicharge_Life::Waiting;
    }
    return e.phase > 0.0f ? psicharge_Life::Shown : psicharge_Life::Dead;
}

}  // namespace

// ---- PSICHARGESPHERE

PSICHARGESPHERE::PSICHARGESPHERE(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4],
                                 float density, float size, float spread, bool scalable)
    : PSIGFXEFFECT(context, owner, scalable), anchor(anchor), size(size) {
    psicharge_CopyColour(this->colour, colour);
    texture = HoldTexture(0, ParticleBank);
    elements.resize(CountFor(density, 32.0f, 0, 32));
    for (PSIPHASEDELEMENT& e : elements) {
        // Staggers the first appearance. With spread 1 a draw of 500 starts at 1.5 pi, and the
        // element waits until dt has summed to about 1.57.
        e.phase = static_cast<float>(Random(1000)) * spread * psicharge_SpreadStep + psicharge_Pi;
        e.angle = static_cast<float>(Random(1000));
    }
}

void PSICHARGESPHERE::Reborn(PSIPHASEDELEMENT& e) {
    // The phase is drawn before the angle; swapping the two calls would hand each field the
    // other's place in the random sequence.
    e.phase = static_cast<float>(Random(1000)) * psicharge_RebornStep;
    e.angle = static_cast<float>(Random(1000));
}

std::int32_t PSICHARGESPHERE::Update(float dt, const kvTransform&) {
    if (!anchor) return Ended;
    const float sized = size * scale;
    int shown = 0;
    for (PSIPHASEDELEMENT& e : elements) {
        switch (psicharge_Step(e, dt, finishing)) {
        case psicharge_Life::Waiting: break;
        case psicharge_Life::Shown: {
            const float p = e.phase, t = e.angle;
            const kvVector3& a = anchor->position;
            // The axes run at different rates of p (1, 1/3 and 2), so a spark follows a bent path
            // within 3 * sized of the anchor on each axis. The random angle shifts where on that
            // path it starts.
            const kvVector3 at{a.X + 3.0f * sized * std::cos(p + t), a.Y - 3.0f * sized * std::cos(p / 3.0f + t),
                               a.Z + 3.0f * sized * std::sin(2.0f * p + t)};
            const kvUserVertex v = Vertex(at, colour, colour[3]);
            // The size is 0 at phase pi, full at pi / 2 and back to 0 at phase 0, so a spark grows
            // in and shrinks out.
            QueuePoly(&v, 1, texture, kvUserPoly_Point, std::sin(psicharge_Pi - p) * sized);
            e.phase -= 2.0f * dt;
            ++shown;
            break;
        }
        case psicharge_Life::Dead:
            if (!finishing) Reborn(e);
            break;
        }
    }
    // Waiting elements are not counted, so a finishing effect does not stay alive for them. With
    // no elements at all it is kept until finishing is set.
    return finishing && shown == 0 ? Ended : Keep;
}

// ---- PSICHARGERAY

PSICHARGERAY::PSICHARGERAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4],
                           float density, float length, float width, float offset, BYTE directionMode, bool scalable)
    : PSIGFXEFFECT(context, owner, scalable), anchor(anchor), length(length), width(width), offset(offset),
      directionMode(directionMode) {
    psicharge_CopyColour(this->colour, colour);
    texture = HoldTexture(0, ParticleBank);
    elements.resize(CountFor(density, 32.0f, 0, 32));
    for (PSIPHASEDELEMENT& e : elements) {
        Aim(e);
        e.phase = static_cast<float>(Random(1000)) * 0.0015f + psicharge_Pi;
    }
}

void PSICHARGERAY::Aim(PSIPHASEDELEMENT& e) {
    e.yaw = static_cast<float>(Random(360));
    e.pitch = static_cast<float>(Random(180) - 90);
    // Only RandomWay spends a random draw here. A mode that is neither RandomWay nor Inward gives
    // 0.
    e.inward = directionMode == RandomWay ? static_cast<BYTE>(Random(2)) : (directionMode == Inward ? 1 : 0);
}

std::int32_t PSICHARGERAY::Update(float dt, const kvTransform&) {
    if (!anchor) return Ended;
    int shown = 0;
    for (PSIPHASEDELEMENT& e : elements) {
        switch (psicharge_Step(e, dt, finishing)) {
        case psicharge_Life::Waiting: break;
        case psicharge_Life::Shown: {
            kvVector3 d{};
            AnglesToDirection(e.pitch, e.yaw, &d);
            // With the flag set, t rises from 0 to length as the phase falls; without it, t falls
            // from length to 0. At phase pi / 2 both give half the length.
            const float t = length * (e.inward ? (psicharge_Pi - e.phase) / psicharge_Pi : e.phase / psicharge_Pi);
            const kvVector3 from = Along(anchor->position, d, t * scale);
            // Measured from the near end, not from the anchor, so the beam itself gets longer as t
            // grows. With t 1, offset 0.5 and scale 1 the ends lie 1 and 2.5 from the anchor.
            const kvVector3 to = Along(from, d, (t + offset) * scale);
            const float alpha = std::sin(psicharge_Pi - e.phase) * colour[3];
            const kvUserVertex ends[2] = {Vertex(from, colour, alpha, 0.0f, 0.0f),
                                          Vertex(to, colour, alpha, 1.0f, 1.0f)};
            QueuePoly(ends, 2, texture, kvUserPoly_Beam, width * scale);
            // Shown rays age four times as fast as waiting ones count down, so one shows for about
            // 0.79 of summed dt.
            e.phase -= 4.0f * dt;
            ++shown;
            break;
        }
        case psicharge_Life::Dead:
            if (!finishing) {
                Aim(e);
                e.phase = static_cast<float>(Random(1000)) * psicharge_RebornStep;
            }
            break;
        }
    }
    return finishing && shown == 0 ? Ended : Keep;
}

// ---- PSICHARGESOURCE

PSICHARGESOURCE::PSICHARGESOURCE(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4],
                                 float density, float radius, float spread, float spin, float step, float glowSize,
                                 std::int32_t trailLength, bool scalable)
    : PSIGFXEFFECT(context, owner, scalable), anchor(anchor), radius(radius), spin(spin), step(step),
      glowSize(glowSize), trailLength(std::max<std::int32_t>(trailLength, 0)) {
    psicharge_CopyColour(this->colour, colour);
    texture = HoldTexture(0, ParticleBank);
    elements.resize(CountFor(density, 32.0f, 0, 32));
    for (PSIPHASEDELEMENT& e : elements) {
        Orbit(e);
        e.phase = static_cast<float>(Random(1000)) * spread * psicharge_SpreadStep + psicharge_Pi;
    }
}

void PSICHARGESOURCE::Orbit(PSIPHASEDELEMENT& e) {
    e.pitch = static_cast<float>(Random(180) - 90);
    e.yaw = static_cast<float>(Random(360));
    // Centred on zero so that elements turn either way: with spin 0.1 a draw of 80 gives 3, a draw
    // of 20 gives -3. Update adds the speed once per call.
    e.pitchSpeed = static_cast<float>(Random(100) - 50) * spin;
    e.yawSpeed = static_cast<float>(Random(100) - 50) * spin;
}

std::int32_t PSICHARGESOURCE::Update(float dt, const kvTransform&) {
    if (!anchor) return Ended;
    int shown = 0;
    for (PSIPHASEDELEMENT& e : elements) {
        switch (psicharge_Step(e, dt, finishing)) {
        case psicharge_Life::Waiting: break;
        case psicharge_Life::Shown: {
            const float alpha = std::sin(psicharge_Pi - e.phase) * colour[3];
            // The trail walks on copies; advancing the element's own angles here would move its
            // orbit by the whole trail on each update.
            float pitch = e.pitch, yaw = e.yaw;
            for (std::int32_t n = 0; n < trailLength; ++n) {
                yaw += step * e.yawSpeed;
                pitch += step * e.pitchSpeed;
                kvVector3 d{};
                AnglesToDirection(pitch, yaw, &d);
                const kvUserVertex v = Vertex(Along(anchor->position, d, radius * scale), colour, alpha);
                QueuePoly(&v, 1, texture, kvUserPoly_Point, glowSize * radius * scale);
            }
            e.pitch += e.pitchSpeed;
            e.yaw += e.yawSpeed;
            e.phase -= 2.0f * dt;
            ++shown;
            break;
        }
        case psicharge_Life::Dead:
            if (!finishing) {
                Orbit(e);
                // Starts showing on the next update without a wait. The alpha is 0 at phase pi,
                // which hides the jump to the new orbit.
                e.phase = psicharge_Pi;
            }
            break;
        }
    }
    return finishing && shown == 0 ? Ended : Keep;
}

// ---- PSIFIRERAY

PSIFIRERAY::PSIFIRERAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* start, const PSIANCHOR* end,
                       const float colour[4], float density, float spread, float speed, float step, float size,
                       std::int32_t trailLength, float decay, bool scalable)
    : PSIGFXEFFECT(context, owner, scalable), start(start), end(end), speed(speed), step(step), size(size),
      decay(decay) {
    (void)spread;  // shapes only the unused offsets below
    psicharge_CopyColour(this->colour, colour);
    texture = HoldTexture(0, ParticleBank);
    elements.resize(CountFor(density, 32.0f, 1, MaxElements));
    // The trail length doubles as the number of running elements; more than there are
    // would run past the elements.
    animated = std::min<std::size_t>(elements.size(), static_cast<std::size_t>(std::max<std::int32_t>(trailLength, 0)));
    for (PSIPHASEDELEMENT& e : elements) {
        e.phase = static_cast<float>(Random(1000)) * psicharge_SpreadStep + psicharge_Pi;
        // The offset the design draws but never shows: drawn all the same, so the sequence
        // the later draws see is the one every machine sees.
        for (int axis = 0; axis < 3; ++axis) Random(1000);
    }
}

std::int32_t PSIFIRERAY::Update(float dt, const kvTransform&) {
    if (!start || !end) return Ended;
    const kvVector3& a = start->position;
    const kvVector3& b = end->position;
    kvVector3 unit{b.X - a.X, b.Y - a.Y, b.Z - a.Z};
    // Copied before the normalise below: span keeps the full distance for travel, unit only the
    // direction for spacing the trail.
    const kvVector3 span = unit;
    kvVector3_Normalize(&unit);
    // Serves as both the number of running elements and the points in each trail, so the cost
    // grows with its square: 16 running elements can queue 256 points. At 0 nothing is drawn.
    const std::size_t n = animated;
    int shown = 0;
    for (std::size_t i = 0; i < n; ++i) {
        PSIPHASEDELEMENT& e = elements[i];
        // Waiting is scaled by speed too, so a faster ray also starts sooner.
        switch (psicharge_Step(e, dt * speed, finishing)) {
        case psicharge_Life::Waiting: break;
        case psicharge_Life::Shown: {
            const float along = 1.0f - e.phase / psicharge_Pi;
            // The first point lies n steps ahead of the travelling position and the loop walks
            // back towards it. With n 3 and step 0.5 the points are 1.5, 1.0 and 0.5 ahead.
            kvVector3 p = Along(Along(a, span, along), unit, static_cast<float>(n) * step);
            float c = 1.0f;
            for (std::size_t k = 0; k < n; ++k) {
                const kvUserVertex v = Vertex(p, colour, c * colour[3]);
                QueuePoly(&v, 1, texture, kvUserPoly_Point, size * c);
                p = Along(p, unit, -step);
                // Shrinks both size and alpha of the next point: a decay of 0.5 gives 1, 0.5,
                // 0.25.
                c *= decay;
            }
            e.phase -= dt * speed;
            ++shown;
            break;
        }
        case psicharge_Life::Dead:
            if (!finishing) e.phase = psicharge_Pi;
            break;
        }
    }
    return finishing && shown == 0 ? Ended : Keep;
}
