// The effects between two anchors: straight rays that shoot out and fade, and lightning
// bolts that strike one after another.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Engine/angles.h"
#include "engine/World/userpoly.h"
#include "platform/crt/crt.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace {

// Timing steps add up in floats; a remainder this small has run out.
constexpr float psiray_TimeEpsilon = 1e-4f;
// The peak sideways shift of a bolt along each camera axis; a sine between -1 and 1 multiplies it,
// so a point moves up to 4 either way.
constexpr float psiray_Wander = 4.0f;

// f is not clamped here: 0 gives a, 1 gives b, and a value outside that range lands beyond them.
kvVector3 psiray_Lerp(const kvVector3& a, const kvVector3& b, float f) {
    return kvVector3{a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f, a.Z + (b.Z - a.Z) * f};
}

// Each axis draws from -500 to 499, so a spread of 1 with a factor of 0.006 gives -3 to 2.994. The
// points fill a cube, not a ball.
kvVector3 psiray_RandomOffset(float spread, float factor) {
    kvVector3 o{};
    o.X = static_cast<float>((crt::rand() % 1000) - 500) * spread * factor;
    o.Y = static_cast<float>((crt::rand() % 1000) - 500) * spread * factor;
    o.Z = static_cast<float>((crt::rand() % 1000) - 500) * spread * factor;
    return o;
}

}  // namespace

// ---- PSIRAY

PSIRAY::PSIRAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* start, const PSIANCHOR* end,
               const float colour[4], float density, float spread, float fadeTime, bool scalable)
    : PSIGFXEFFECT(context, owner, scalable), start(start), end(end), size(spread), fadeTime(fadeTime) {
    std::copy(colour, colour + 4, this->colour);
    sprite = HoldTexture(0, ParticleBank);
    beam = HoldTexture(0, BeamBank);
    offsets.resize(CountFor(density, 8.0f, 1, MaxRays));
    for (kvVector3& o : offsets) o = psiray_RandomOffset(spread, 0.006f);
}

// A second call must leave the running fade alone, or repeated calls would keep refilling the
// timer. A ray finished while still growing jumps to its full length, because the fade draws to
// the end anchor.
void PSIRAY::Finish() {
    if (finishing) return;
    finishing = 1;
    remaining = fadeTime;
}

// One timer, remaining, serves both phases: it counts the growth down first and is then refilled
// for the fade.
std::int32_t PSIRAY::Update(float dt, const kvTransform&) {
    if (!start || !end) return Ended;
    kvVector3 tip{};
    float alpha = 0.0f;
    if (!finishing) {
        remaining -= dt;
        if (remaining > psiray_TimeEpsilon) {
            // f rises as the timer falls: with half of GrowTime left it is 0.5, so the tip is
            // halfway and alpha is 127.5.
            const float f = 1.0f - remaining / GrowTime;
            tip = psiray_Lerp(start->position, end->position, f);
            alpha = f * 255.0f;
        } else {
            // At the end anchor: the fade starts, with what this step ran over.
            finishing = 1;
            // remaining is about zero or negative here, so adding keeps the overrun: 0.01 left and
            // a dt of 0.03 give -0.02, and a fadeTime of 0.5 then starts at 0.48.
            remaining += fadeTime;
        }
    } else {
        remaining -= dt;
    }
    // Tested again rather than as an else, so the step that ends the growth also draws the first
    // of the fade. The early return also keeps a fadeTime of 0 from reaching the division below.
    if (finishing) {
        if (remaining <= psiray_TimeEpsilon) return Ended;
        tip = end->position;
        alpha = std::clamp(remaining / fadeTime, 0.0f, 1.0f) * colour[3];
    }
    const float width = 3.0f * size + 0.4f;
    for (const kvVector3& o : offsets) {
        const kvVector3 to = Along(tip, o, 1.0f);
        const kvUserVertex ends[2] = {Vertex(Along(start->position, o, scale), colour, alpha, 0.0f, 0.0f),
                                      Vertex(to, colour, alpha, 1.0f, 1.0f)};
        // The result is not looked at: a ray that fails to queue is missed for this update and the
        // effect runs on.
        QueuePoly(ends, 2, beam, kvUserPoly_Beam, width);
        const kvUserVertex glow = Vertex(to, colour, alpha);
        QueuePoly(&glow, 1, sprite, kvUserPoly_Point, 0.5f * size);
    }
    return Keep;
}

// ---- PSILIGHTNINGRAY

PSILIGHTNINGRAY::PSILIGHTNINGRAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* start, const PSIANCHOR* end,
                                 const float colour[4], float density, float spread, float, bool scalable)
    : PSIGFXEFFECT(context, owner, scalable), startAnchor(start), endAnchor(end), spread(spread) {
    std::copy(colour, colour + 4, this->colour);
    if (start) this->start = start->position;
    sprite = HoldTexture(0, ParticleBank);
    beam = HoldTexture(4, BeamBank);
    bolts.resize(CountFor(density, 6.0f, 1, MaxBolts));
    // Bolt i waits i times Stagger. Bolt 0 has no delay, so its life starts to fall on the first
    // update.
    for (std::size_t i = 0; i < bolts.size(); ++i)
        bolts[i] = Bolt{Stagger * static_cast<float>(i), Life, psiray_RandomOffset(spread, 0.003f)};
}

int PSILIGHTNINGRAY::SegmentsFor(float length) {
    // Below one segment's length (or not a number) the bolt is still one segment.
    if (!(length >= SegmentLength)) return 1;
    // The cap is tested before the cast, since converting a float too large for an int is
    // undefined. Below it the division truncates: 2.9 segment lengths give 2 segments.
    if (length >= SegmentLength * static_cast<float>(MaxSegments)) return MaxSegments;
    return static_cast<int>(length / SegmentLength);
}

std::int32_t PSILIGHTNINGRAY::Update(float dt, const kvTransform& camera) {
    if (!startAnchor || !endAnchor) return Ended;
    start = startAnchor->position;
    bool running = false;
    for (Bolt& bolt : bolts) {
        if (bolt.life <= psiray_TimeEpsilon) continue;
        if (bolt.delay > 0.0f) {
            bolt.delay -= dt;
            // A bolt still waiting counts as running, otherwise the effect would end in a gap
            // between two strikes.
            if (bolt.delay > psiray_TimeEpsilon) {
                running = true;
                continue;
            }
            // delay is zero or below here apart from a tiny remainder: 0.01 less a dt of 0.03
            // leaves -0.02, so the bolt starts with Life less 0.02.
            bolt.life += bolt.delay;  // what this step ran past the delay
            bolt.delay = 0.0f;
        } else {
            bolt.life -= dt;
        }
        if (bolt.life <= psiray_TimeEpsilon) continue;
        running = true;
        // One failed bolt ends the whole effect at once, including those still waiting.
        if (!DrawBolt(bolt, camera)) {
            finishing = 1;
            return Ended;
        }
    }
    if (!running) {
        finishing = 1;
        return Ended;
    }
    return Keep;
}

// The jagged path is made anew on each call; between updates a bolt keeps just its delay, life and
// offset.
bool PSILIGHTNINGRAY::DrawBolt(const Bolt& bolt, const kvTransform& camera) {
    // With a quarter of Life left the bolt reaches 0.75 of the way. The clamp covers a life
    // slightly above Life, which a leftover delay can cause.
    const float reach = std::clamp(1.0f - bolt.life / Life, 0.0f, 1.0f);
    const kvVector3 from = Along(start, bolt.offset, scale);
    // The tip is measured from the bare start, so the offset shifts the near end and all bolts
    // meet at the end anchor.
    const kvVector3 to = psiray_Lerp(start, endAnchor->position, reach);
    const kvVector3 span{to.X - from.X, to.Y - from.Y, to.Z - from.Z};
    const int n = SegmentsFor(kvVector3_Length(&span));
    kvVector3 left{}, up{};
    // The wander runs along the camera's own axes, so the zigzag shows from whatever side the bolt
    // is seen.
    kvTransform_GetLeft(&camera, &left);
    kvTransform_GetUp(&camera, &up);
    float wanderA = static_cast<float>(Random(628)) / 100.0f;
    float wanderB = static_cast<float>(Random(628)) / 100.0f;
    // Captures by reference: each call reads the current wander angles, so they must be stepped
    // before the next point is asked for.
    auto pointAt = [&](int k) {
        const float f = static_cast<float>(k) / static_cast<float>(n);
        // Tapered over the first and last thirds: the ends stay on the anchors.
        const float taper = f < 1.0f / 3.0f ? f * 3.0f : (f > 2.0f / 3.0f ? (1.0f - f) * 3.0f : 1.0f);
        // With n = 6, point 1 has f = 1/6, a taper of 0.5 and an amount of 2. With n = 1 both
        // points have a taper of 0 and the bolt is straight.
        const float amount = psiray_Wander * taper;
        kvVector3 p = Along(from, span, f);
        p = Along(p, left, std::sin(wanderA) * amount);
        return Along(p, up, std::sin(wanderB) * amount);
    };
    kvVector3 previous = pointAt(0);
    for (int k = 1; k <= n; ++k) {
        // The angles drift by up to about one radian per segment instead of being drawn afresh, so
        // neighbouring points stay related.
        wanderA += static_cast<float>(Random(200) - 100) / 100.0f;
        wanderB += static_cast<float>(Random(200) - 100) / 100.0f;
        const kvVector3 next = pointAt(k);
        const kvUserVertex ends[2] = {Vertex(previous, colour, colour[3], 0.0f, 0.0f),
                                      Vertex(next, colour, colour[3], 1.0f, 1.0f)};
        if (!QueuePoly(ends, 2, beam, kvUserPoly_Beam, 1.5f * spread)) return false;
        previous = next;
    }
    return true;
}
