// The procedural visuals of the psi powers: sparks, rays, stars, cylinders and lightning
// around the anchors their power moves. Each effect is a node of its power's visual list,
// queues one-frame user polygons in its Update and, once finished, plays out and reports
// its end. Nothing is drawn while the host context has effects off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/list.h"
#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
struct kvBitmap;
struct kvUserVertex;

// A point the visuals follow; the power owns it and moves it every frame.
struct PSIANCHOR {
    std::int32_t marker = 1;
    kvVector3 position{0, 0, 0};
};
static_assert(sizeof(PSIANCHOR) == 16);

class PSIGFXEFFECT : public LIST {
public:
    // What Update answers.
    static constexpr std::int32_t Keep = 1;
    static constexpr std::int32_t Ended = 2;
    static constexpr std::int32_t PolyFlags = 33;
    // The texture banks of the sparks and of the beams.
    static constexpr WORD ParticleBank = 1;
    static constexpr WORD BeamBank = 4;

    PSIGFXEFFECT(HOSTCONTEXT* context, void* owner, bool scalable);
    ~PSIGFXEFFECT() override;
    PSIGFXEFFECT(const PSIGFXEFFECT&) = delete;
    PSIGFXEFFECT& operator=(const PSIGFXEFFECT&) = delete;

    // Keep, or Ended once the effect has played out.
    virtual std::int32_t Update(float dt, const kvTransform& camera) = 0;
    // The effect plays out and then reports its end.
    virtual void Finish() { finishing = 1; }

    void SetScale(float s) {
        if (scalable) scale = s;
    }
    float GetScale() const { return scale; }
    bool IsFinishing() const { return finishing != 0; }
    void* GetOwner() const { return owner; }
    std::uint16_t GetKind() const { return kind; }

    // Test seam: while set, every polygon goes to the sink instead of the frame's queue;
    // its answer stands for the queue's (0: refused).
    using POLYSINK = std::int32_t (*)(void* user, const kvUserVertex* vertices, std::int32_t count,
                                      kvBitmap* bitmap, std::int32_t kind, std::int32_t flags, float scale);
    static void SetPolySink(POLYSINK sink, void* user);

protected:
    // One reference on the texture for the effect's life; null when none is served.
    kvBitmap* HoldTexture(WORD index, WORD bank);
    // False only when the frame's queue refused the polygon. With effects off nothing
    // is queued and the answer is true.
    bool QueuePoly(const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap, std::int32_t polyKind,
                   float polyScale);
    static kvUserVertex Vertex(const kvVector3& at, const float colour[4], float alpha, float u = 0.0f,
                               float v = 0.0f);
    // base + floor(perUnit x density) elements, within 0..most; a density that is not a
    // number counts as 0.
    static std::size_t CountFor(float density, float perUnit, std::size_t base, std::size_t most);
    // from + d x t.
    static kvVector3 Along(const kvVector3& from, const kvVector3& d, float t) {
        return kvVector3{from.X + d.X * t, from.Y + d.Y * t, from.Z + d.Z * t};
    }
    // rand() mod m of the C library's sequence.
    static int Random(int m);

    HOSTCONTEXT* context;
    std::uint16_t kind = 0;
    void* owner;
    float scale = 1.0f;
    BYTE finishing = 0;
    BYTE scalable;

private:
    struct Held {
        kvBitmap* bitmap = nullptr;
        WORD index = 0, section = 0;
    };
    std::array<Held, 2> held{};
};

// The common life of the spark and ray effects: a phase above pi waits, between 0 and pi
// the element shows, at 0 or below it is dead and, unless finishing, reborn.
struct PSIPHASEDELEMENT {
    float phase = 0.0f;
    float angle = 0.0f;  // the sphere's random angle
    float pitch = 0.0f, yaw = 0.0f;
    float pitchSpeed = 0.0f, yawSpeed = 0.0f;
    BYTE inward = 0;
};

// Sparks circling the anchor.
class PSICHARGESPHERE : public PSIGFXEFFECT {
public:
    PSICHARGESPHERE(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4], float density,
                    float size, float spread, bool scalable);
    std::int32_t Update(float dt, const kvTransform& camera) override;
    std::size_t ElementCount() const { return elements.size(); }

private:
    void Reborn(PSIPHASEDELEMENT& element);
    const PSIANCHOR* anchor;
    float colour[4];
    float size;
    kvBitmap* texture;
    std::vector<PSIPHASEDELEMENT> elements;
};

// Rays bursting from the anchor (mode 0), into it (1) or either way per ray (2).
class PSICHARGERAY : public PSIGFXEFFECT {
public:
    static constexpr BYTE Outward = 0, Inward = 1, RandomWay = 2;
    PSICHARGERAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4], float density,
                 float length, float width, float offset, BYTE directionMode, bool scalable);
    std::int32_t Update(float dt, const kvTransform& camera) override;
    std::size_t ElementCount() const { return elements.size(); }

private:
    void Aim(PSIPHASEDELEMENT& element);
    const PSIANCHOR* anchor;
    float colour[4];
    float length, width, offset;
    BYTE directionMode;
    kvBitmap* texture;
    std::vector<PSIPHASEDELEMENT> elements;
};

// Sparks on orbits about the anchor, each drawn with a short trail.
class PSICHARGESOURCE : public PSIGFXEFFECT {
public:
    PSICHARGESOURCE(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4], float density,
                    float radius, float spread, float spin, float step, float glowSize, std::int32_t trailLength,
                    bool scalable);
    std::int32_t Update(float dt, const kvTransform& camera) override;
    std::size_t ElementCount() const { return elements.size(); }

private:
    void Orbit(PSIPHASEDELEMENT& element);
    const PSIANCHOR* anchor;
    float colour[4];
    float radius, spin, step, glowSize;
    std::int32_t trailLength;
    kvBitmap* texture;
    std::vector<PSIPHASEDELEMENT> elements;
};

// Sparks running from the start anchor to the end anchor, each with a fading trail.
class PSIFIRERAY : public PSIGFXEFFECT {
public:
    static constexpr std::size_t MaxElements = 32;
    PSIFIRERAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* start, const PSIANCHOR* end, const float colour[4],
               float density, float spread, float speed, float step, float size, std::int32_t trailLength, float decay,
               bool scalable);
    std::int32_t Update(float dt, const kvTransform& camera) override;
    std::size_t ElementCount() const { return elements.size(); }
    // The elements that run: the trail length, within the element count.
    std::size_t AnimatedCount() const { return animated; }

private:
    const PSIANCHOR* start;
    const PSIANCHOR* end;
    float colour[4];
    float speed, step, size;
    float decay;
    std::size_t animated;
    kvBitmap* texture;
    std::vector<PSIPHASEDELEMENT> elements;
};

// Rays (PSIRAYSTAR) or short bolts (PSILIGHTNINGSPHERE) growing out of the anchor in
// every direction, shrinking back once finished.
class PSISTAREFFECT : public PSIGFXEFFECT {
public:
    // The rate for a grow or shrink time of 0.1 s or less.
    static constexpr float FastRate = 15.707964f;
    std::int32_t Update(float dt, const kvTransform& camera) override;
    std::size_t ElementCount() const { return elements.size(); }
    float GetGrowRate() const { return growRate; }
    float GetShrinkRate() const { return shrinkRate; }

protected:
    PSISTAREFFECT(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4], float density,
                  float length, float spin, float growTime, float shrinkTime, bool scalable, std::size_t maxElements,
                  float spinFactor);
    // Draws one element of growth a (0..1) along d; false when a polygon was refused.
    virtual bool DrawElement(const kvVector3& d, float a) = 0;

    const PSIANCHOR* anchor;
    float colour[4];
    float length;
    float growRate, shrinkRate;
    std::vector<PSIPHASEDELEMENT> elements;
};

class PSIRAYSTAR : public PSISTAREFFECT {
public:
    static constexpr std::size_t MaxElements = 16;
    PSIRAYSTAR(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4], float density,
               float length, float spin, float growTime, float shrinkTime, bool scalable);

protected:
    bool DrawElement(const kvVector3& d, float a) override;

private:
    kvBitmap* texture;
};

class PSILIGHTNINGSPHERE : public PSISTAREFFECT {
public:
    static constexpr std::size_t MaxElements = 12;
    static constexpr int Segments = 8;
    PSILIGHTNINGSPHERE(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4],
                       float density, float length, float spin, float growTime, float shrinkTime, bool scalable);

protected:
    bool DrawElement(const kvVector3& d, float a) override;

private:
    kvBitmap* texture;
};

// Straight rays shooting from the start anchor to the end anchor within 0.05 s, then
// fading over the fade time.
class PSIRAY : public PSIGFXEFFECT {
public:
    static constexpr std::size_t MaxRays = 8;
    static constexpr float GrowTime = 0.05f;
    PSIRAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* start, const PSIANCHOR* end, const float colour[4],
           float density, float spread, float fadeTime, bool scalable);
    std::int32_t Update(float dt, const kvTransform& camera) override;
    void Finish() override;
    std::size_t RayCount() const { return offsets.size(); }

private:
    const PSIANCHOR* start;
    const PSIANCHOR* end;
    float colour[4];
    float size;
    float fadeTime;
    float remaining = GrowTime;
    kvBitmap* sprite;
    kvBitmap* beam;
    std::vector<kvVector3> offsets;
};

// Crackling bolts from the start anchor to the end anchor, one after another.
class PSILIGHTNINGRAY : public PSIGFXEFFECT {
public:
    static constexpr std::size_t MaxBolts = 6;
    static constexpr float Stagger = 0.05f;
    static constexpr float Life = 0.1f;
    static constexpr float SegmentLength = 8.0f;
    // Far beyond any bolt a power draws; keeps a wild anchor from flooding the queue.
    static constexpr int MaxSegments = 256;
    PSILIGHTNINGRAY(HOSTCONTEXT* context, void* owner, const PSIANCHOR* start, const PSIANCHOR* end,
                    const float colour[4], float density, float spread, float reserved, bool scalable);
    std::int32_t Update(float dt, const kvTransform& camera) override;
    std::size_t BoltCount() const { return bolts.size(); }
    // The segments of a bolt of that length: at least one.
    static int SegmentsFor(float length);

private:
    struct Bolt {
        float delay;
        float life;
        kvVector3 offset;
    };
    bool DrawBolt(const Bolt& bolt, const kvTransform& camera);
    const PSIANCHOR* startAnchor;
    const PSIANCHOR* endAnchor;
    kvVector3 start{0, 0, 0};
    float colour[4];
    float spread;
    kvBitmap* sprite;
    kvBitmap* beam;
    std::vector<Bolt> bolts;
};

// Rings, cylinders, a sphere and spirals of textured quads about the anchor.
class PSICYLINDER : public PSIGFXEFFECT {
public:
    static constexpr float FadeTime = 0.3f;
    struct SHAPE {
        int segments, rings, mode;
        bool verticalWave, fadeByHeight;
        float radiusFactor, heightFactor, textureFactor, textureFactorU;
    };
    // Shapes 1-7; null for any other.
    static const SHAPE* FindShape(BYTE shape);

    PSICYLINDER(HOSTCONTEXT* context, void* owner, const PSIANCHOR* anchor, const float colour[4], BYTE shape,
                WORD textureIndex, float heightOffset, float reserved, float radius, float speed, bool scalable);
    std::int32_t Update(float dt, const kvTransform& camera) override;
    float GetTime() const { return time; }

private:
    const PSIANCHOR* anchor;
    float colour[4];
    const SHAPE* shape;
    float heightOffset, radius, speed;
    float time = 0.0f;
    float remaining = FadeTime;
    kvBitmap* texture;
};
