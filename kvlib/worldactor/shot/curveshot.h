// Lobbed shots: the thrown boulder, the spider's net and the definition-driven curve shot.
// Each flies a half-sine arc from its start to a target point, fixed when it is made, one
// arc point per frame, tracing the way there; where it lands it damages every actor in
// its Shots row's radius. Made locally on every machine from the bullet record.
#pragma once

#include <cstdint>

#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

class ACTOROBJECT;
struct FXHANDLE;

class CURVESHOT : public SHOT {
public:
    static constexpr float NoTargetReach = 500.0f;  // the arc's length without a target
    static constexpr float ShortChord = 2.0f;        // below it the arc takes a radian a second
    // The arc parameter past which a shot that hit nothing is gone: a quarter of the arc
    // beyond its end.
    static constexpr float EndParameter = 3.9269909262657166f;
    static constexpr BYTE DamageKind = 2;

    ~CURVESHOT() override;

    void Update(float time, float dt) override;
    // The leaf's impact; the family's answers false and does nothing.
    virtual bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision);

    // The arc's point after the given flight time.
    kvVector3 ArcPoint(float flown) const;

    const kvVector3& GetStart() const { return start; }
    const kvVector3& GetEnd() const { return end; }
    const kvVector3& GetLastPoint() const { return lastPoint; }
    const kvVector3& GetChord() const { return chord; }
    float GetArcRate() const { return arcRate; }
    float GetArcHeight() const { return arcHeight; }
    float GetElapsed() const { return elapsed; }

protected:
    // Throws EXCEPTION without a Shots row; the leaves' record constructors also for a
    // record the bullet reader refuses.
    CURVESHOT(HOSTCONTEXT* context, std::uint16_t shotId, const SHOTBULLETRECORD& record, float time,
              float arcFactor);

    // The damage every leaf deals where it lands, in the shooter's name (none when it left).
    void DamageArea(const kvVector3& at);
    // Effect helpers; each does nothing with effects off.
    void Particle(std::uint16_t kind, const kvVector3& at, const kvVector3& velocity, const float colour[4], float size,
                  std::uint32_t life) const;
    // 48 particles thrown out flat around the point, each a little off its 7.5 degree step.
    void Ring(std::uint16_t kind, const kvVector3& at, float speed, const float colour[4], float size,
              std::uint32_t life) const;
    // count particles drifting from the last point, displaced by lift x their velocity.
    void Trail(std::uint16_t kind, int count, float lift, const float colour[4], float size,
               std::uint32_t life) const;

    kvVector3 start{0, 0, 0};
    kvVector3 end{0, 0, 0};
    kvVector3 lastPoint{0, 0, 0};
    kvVector3 chord{0, 0, 0};
    float arcRate = 0.0f;  // radians of arc per second
    float arcHeight = 0.0f;
    float elapsed = 0.0f;
};

class BOULDERSHOT : public CURVESHOT {
public:
    static constexpr std::uint32_t TypeId = 524;
    static constexpr std::uint16_t FixedShotId = 25;
    static constexpr float ArcFactor = 1.0f;
    static constexpr WORD Model = 201;
    static constexpr WORD ModelSection = 2;
    static constexpr float ModelScale = 0.08f;
    static constexpr float SpinRate = 100.0f;  // degrees a second

    BOULDERSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time);
    ~BOULDERSHOT() override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    void PreRender(float time, float step) override;

    ACTOROBJECT* GetModel() const { return model; }
    const kvVector3& GetSpin() const { return spin; }

private:
    ACTOROBJECT* model = nullptr;
    kvVector3 spin{0, 0, 0};  // pitch, yaw, roll in degrees
};

class SPIDERNETSHOT : public CURVESHOT {
public:
    static constexpr std::uint32_t TypeId = 525;
    static constexpr std::uint16_t FixedShotId = 26;
    static constexpr float ArcFactor = 0.3f;

    SPIDERNETSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time);
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    void PreRender(float time, float step) override;
};

// Its shot id from the 52-byte record, its looks from the row's frame and hit effect scripts.
class CUSTOMCURVESHOT : public CURVESHOT {
public:
    static constexpr std::uint32_t TypeId = 533;
    static constexpr float ArcFactor = 0.45f;

    CUSTOMCURVESHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time);
    ~CUSTOMCURVESHOT() override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    void PreRender(float time, float step) override;

    FXHANDLE* GetFrameEffect() const { return frameEffect; }
    FXHANDLE* GetHitEffect() const { return hitEffect; }

private:
    CUSTOMCURVESHOT(HOSTCONTEXT* context, const SHOTBULLETRECORD& record, float time);

    FXHANDLE* frameEffect = nullptr;
    FXHANDLE* hitEffect = nullptr;
};
