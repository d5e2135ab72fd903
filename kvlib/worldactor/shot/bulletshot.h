// The fast shots every machine spawns for itself from the firing weapon's bullet record:
// a straight flight at the Shots row's speed, optionally homing on a target actor, in
// sub-steps of at most 0.2 s, ended by the first impact or the end of the range. The hit
// handler damages the target, or any actor by blast radius; another actor touched on the
// way gets a zero-damage record. The classes differ only in their looks.
#pragma once

#include <cstdint>

#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

class ACTOROBJECT;
class WORLDGFX;
struct FXHANDLE;
struct kvBitmap;
struct kvUserVertex;

class BULLETSHOT : public SHOT {
public:
    static constexpr float MaxStep = 0.2f;
    static constexpr float DrawSpan = 10000.0f;
    static constexpr float TracerLength = 100.0f;
    static constexpr float HeightUnit = 3.0f;
    static constexpr std::int32_t PolyFlags = 33;
    static constexpr std::int32_t PolySprite = 2;
    static constexpr std::int32_t PolyBand = 4;
    static constexpr float OtherActorRadius = 10.0f;  // above it, others get blast damage

    // Throws EXCEPTION for a record the bullet reader refuses or a missing Shots row.
    // A custom class passes its record's shot id (the 52-byte form).
    BULLETSHOT(HOSTCONTEXT* context, std::uint16_t shotId, const SHOTBULLETRECORD& record, float time);
    ~BULLETSHOT() override;

    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;
    // The impact handler: the damage rules; the leaves add their impact effects.
    virtual bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision);

    // The record read as the bullet reader takes it; throws EXCEPTION when refused.
    static SHOTBULLETRECORD Read(std::span<const std::byte> record);

    const kvVector3& GetDirection() const { return direction; }
    float GetRange() const { return range; }
    float GetSpeed() const { return speed; }
    bool IsHoming() const { return homing != 0; }
    std::int32_t GetTargetId() const { return targetId; }
    float GetStartTime() const { return startTime; }
    float GetDrawLimit() const { return drawLimit; }
    float GetPreviousTime() const { return previousTime; }
    const kvVector3& GetPreviousPosition() const { return previousPosition; }

protected:
    // Turns toward the target; stops homing for good when the target is gone, behind
    // after the first step, or farther than the range left.
    void UpdateHoming();
    // The sub-steps over dt; marks the shot finished on an impact or at its range's end.
    void Fly(float dt);
    // The point between the last two steps that time t falls on.
    kvVector3 DrawPoint(float t) const;
    bool Drawable(float t) const { return !(t < startTime) && !(t > drawLimit); }
    // Damage of factor to the actor hit at the impact, in the name of applier.
    void Apply(BASEWORLDACTOR* hit, BASEWORLDACTOR* applier, float factor, BYTE noImpact,
               const kvCollisionInfo& collision);
    bool IsTarget(const BASEWORLDACTOR* actor) const;

    // Effect helpers; each does nothing with effects off.
    void Emit(std::uint16_t kind, const kvVector3& at, const kvVector3& velocity, float red, float green, float blue,
              float alpha, float size, std::uint32_t life) const;
    void EmitHemisphere(std::uint16_t kind, int count, const kvVector3& at, const kvVector3& normal, int range,
                        float red, float green, float blue, float alpha, float size, std::uint32_t life) const;
    void DustPuff(const kvVector3& at) const;
    // Sound 1 with a 1 in 4 chance; true when it was started.
    bool Ricochet(const kvVector3& at) const;
    bool QueuePoly(const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap, std::int32_t kind,
                   float scale) const;
    kvBitmap* PeekTexture(WORD index, WORD bank) const;
    static kvUserVertex Vertex(const kvVector3& at, float red, float green, float blue, float alpha);

    kvVector3 direction{0, 0, 0};
    float startTime = 0.0f;
    float drawLimit = 0.0f;
    float speed = 0.0f;
    float range = 0.0f;
    BYTE homing = 0;
    BYTE firstStep = 1;
    std::int32_t targetId = SHOTBULLETRECORD::NoTarget;
    BYTE targetHeight = 0;
    float previousTime = 0.0f;
    kvVector3 previousPosition{0, 0, 0};
};

// Bullets that leave a hole, sparks and a ricochet where they strike.
class BULLETSHOT2 : public BULLETSHOT {
public:
    using BULLETSHOT::BULLETSHOT;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
};

// The factory's constructor shape: (context, record, creation time).
#define KV_BULLETSHOT_CLASS(NAME, BASE, SHOTID)                                                  \
    class NAME : public BASE {                                                                  \
    public:                                                                                     \
        NAME(HOSTCONTEXT* context, std::span<const std::byte> record, float time)               \
            : BASE(context, SHOTID, BULLETSHOT::Read(record), time) {}                          \
        NAME(HOSTCONTEXT* context, std::uint16_t shotId, const SHOTBULLETRECORD& in, float time) \
            : BASE(context, shotId, in, time) {}                                                \
    }

KV_BULLETSHOT_CLASS(SMALLPISTOLSHOT, BULLETSHOT2, 0);
KV_BULLETSHOT_CLASS(SHOTGUNSHOT, BULLETSHOT2, 1);
KV_BULLETSHOT_CLASS(ASSRIFLESHOT, BULLETSHOT2, 2);

// An assault-rifle bullet that also makes its own shot sound and muzzle flash.
class EMGSHOT : public ASSRIFLESHOT {
public:
    EMGSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
};

class ARROWSHOT : public BULLETSHOT {
public:
    static constexpr WORD Model = 200;
    static constexpr WORD ModelSection = 2;
    static constexpr float ModelScale = 0.01f;
    ARROWSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    ~ARROWSHOT() override;
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    ACTOROBJECT* GetModel() const { return model; }

private:
    ACTOROBJECT* model = nullptr;
};

// Plasma bolts: a wide band and a tail of glow particles; they burst where they strike.
class ENERGYBOLTSHOT : public BULLETSHOT {
public:
    ~ENERGYBOLTSHOT() override;
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;

protected:
    struct Looks {
        int glowCount;
        float shakeRadius;
        float shakeStrength;
        int burstCount;
    };
    ENERGYBOLTSHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record, float time,
                   const Looks& looks);

private:
    Looks looks;
    kvBitmap* held[2] = {nullptr, nullptr};
};

class PLASMASHOT : public ENERGYBOLTSHOT {
public:
    PLASMASHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
};

class PLASMAPISTOLSHOT : public ENERGYBOLTSHOT {
public:
    PLASMAPISTOLSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
};

class FUSIONRIFLESHOT : public BULLETSHOT {
public:
    FUSIONRIFLESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    ~FUSIONRIFLESHOT() override;
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    float GetScale() const { return scale; }
    WORLDGFX* GetGlow() const { return glow; }

protected:
    FUSIONRIFLESHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record, float time,
                    float scale);

private:
    float scale = 1.0f;
    float colour[4] = {255.0f, 200.0f, 100.0f, 64.0f};
    WORLDGFX* glow = nullptr;
    kvBitmap* sprite = nullptr;
};

class FUSIONPISTOLSHOT : public FUSIONRIFLESHOT {
public:
    FUSIONPISTOLSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
};

// The definition-driven bullets: their shot id from the record, their looks from the
// row's frame and hit effect scripts.
class CUSTOMBULLETSHOT : public BULLETSHOT {
public:
    ~CUSTOMBULLETSHOT() override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    FXHANDLE* GetFrameEffect() const { return frameEffect; }
    FXHANDLE* GetHitEffect() const { return hitEffect; }

protected:
    CUSTOMBULLETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time, bool frame);
    FXHANDLE* frameEffect = nullptr;
    FXHANDLE* hitEffect = nullptr;
};

// Strikes its target where it stands in its first step, and is gone then either way.
class CUSTOMDIRECTSHOT : public CUSTOMBULLETSHOT {
public:
    CUSTOMDIRECTSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void Update(float time, float dt) override;
    void PreRender(float, float) override {}
};

class CUSTOMRAYSHOT : public CUSTOMBULLETSHOT {
public:
    CUSTOMRAYSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;

private:
    kvVector3 lastDrawn{0, 0, 0};
};

// Draws its whole line once, then flies and hits as a bullet.
class CUSTOMLINESHOT : public CUSTOMBULLETSHOT {
public:
    CUSTOMLINESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;
    int GetLinesDrawn() const { return linesDrawn; }

private:
    bool drawn = false;
    int linesDrawn = 0;
};
