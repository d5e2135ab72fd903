// Beam weapons: stream firearms that spawn no shot. Each tick of the stream hits the
// locked target straight through the world manager, and every frame the stream runs the
// weapon draws its own beam with one-frame polygons and particles: the laser (a straight
// beam with a hot spot), the freezer (a beam wrapped in jagged strands), the ray gun
// (turning helix strands) and the flamethrower (moving flame puffs, a short-range hit).
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "worldactor/shot/streamshot.h"
#include "worldactor/weapon/pointweapon.h"

struct kvBitmap;
struct kvCollisionInfo;
struct kvUserVertex;

// What the laser, freezer and ray gun share: the aim at the locked target, the ray, the
// textures and the frame's beam.
class BEAMPOINTWEAPON : public STREAMPOINTWEAPON {
public:
    static constexpr std::uint16_t LockedShotRow = 9;   // the laser's, freezer's and ray gun's hit
    static constexpr std::uint16_t StrictShotRow = 14;  // the freezer pistol's and cannon's
    static constexpr std::uint32_t RayContents = 0x43;
    static constexpr std::int32_t RayCollide = 6;
    static constexpr std::uint32_t RayUsers = 3;
    static constexpr float HeightUnit = 3.0f;
    static constexpr std::int32_t PolyFlags = 33;

    ~BEAMPOINTWEAPON() override;

    void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
              BYTE secondFlag) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

    // Test seam: while set, every polygon goes to the sink instead of the frame's queue.
    using POLYSINK = STREAMSHOT::POLYSINK;
    static void SetPolySink(POLYSINK sink, void* user);

    const kvVector3& GetBeamDirection() const { return beamDirection; }
    bool BeamHit() const { return beamHit != 0; }
    std::int32_t GetShotTarget() const { return shotTarget; }
    kvBitmap* GetTexture(int slot) const { return slot >= 0 && slot < 3 ? textures[slot].bitmap : nullptr; }

protected:
    enum class Rule { Locked, Strict };
    // textureA: the impact texture's index in bank 3 (the hot spot).
    BEAMPOINTWEAPON(HOSTCONTEXT* context, void* owner, std::uint16_t typeId, const kvVector3& hold, WORD textureA,
                    Rule rule);

    // The impact's particle bursts, drawn while the last tick missed its target.
    virtual void DrawBursts(const kvVector3& impact, const kvVector3& normal) = 0;
    // The glow at the impact, pulled back towards the weapon.
    virtual void DrawImpactGlow(const kvVector3& impact) = 0;
    // The look from the start (the bone's rotation r) to the end.
    virtual void DrawLook(const kvVector3& start, const kvVector3& end, const kvTransform& r) = 0;
    virtual void StepLook(float) {}
    // Where the beam leaves: bone "BONE02" of the view model, else of the hand model, else
    // the origin. Virtual so that a test can place it without a model.
    virtual kvTransform Nozzle() const;

    void Queue(const kvUserVertex* vertices, std::int32_t count, int texture, std::int32_t kind, float scale) const;
    void Sprite(const kvVector3& at, int texture, float alpha, float scale) const;
    void Band(const kvVector3& from, float fromU, const kvVector3& to, float toU, int texture, float width) const;
    void Bursts(const kvVector3& impact, const kvVector3& normal, int count, int range, const float colour[4],
                float size, std::uint32_t life) const;
    const float* EffectColour() const { return stats->fxColor; }

    kvVector3 beamDirection{0, 0, -1};

private:
    // Aims at the locked target; false without an existing target actor.
    bool Aim(const kvTransform& shot, std::uint32_t target, BYTE targetHeight, kvVector3* muzzle, kvVector3* end,
             BASEWORLDACTOR** actor);
    bool Cast(const kvVector3& from, const kvVector3& to, kvCollisionInfo* hit) const;

    struct Texture {
        kvBitmap* bitmap = nullptr;
        WORD index = 0;
        WORD bank = 0;
    };
    Texture textures[3];
    Rule rule;
};

// ---- laser

class LASERRIFLE : public BEAMPOINTWEAPON {
public:
    LASERRIFLE(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);

protected:
    struct Look {
        int bursts;
        int range;
        float colour[4];
        float widthFactor;  // of (level + 10) / 40
    };
    LASERRIFLE(HOSTCONTEXT* context, void* owner, std::uint16_t weaponId, const kvVector3& hold, const Look& look);
    void DrawBursts(const kvVector3& impact, const kvVector3& normal) override;
    void DrawImpactGlow(const kvVector3& impact) override;
    void DrawLook(const kvVector3& start, const kvVector3& end, const kvTransform& r) override;

private:
    Look look;
};

class LASERPISTOL : public LASERRIFLE {
public:
    LASERPISTOL(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);
};

// ---- freezer

class FREEZER : public BEAMPOINTWEAPON {
public:
    FREEZER(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);

    struct Look {
        int bursts;
        int range;
        int sprite1Mod;
        float sprite1Base;
        int sprite2Mod;
        float sprite2Base;
        float beamWidth;
        int strands;
        float strandFactor;  // radius of strand i: factor x i + offset
        float strandOffset;
        float segmentWidth;
        float muzzle1Scale, muzzle1Alpha;
        float muzzle2Scale, muzzle2Alpha;
    };
    static constexpr int StrandSegments = 8;
    const Look& GetLook() const { return look; }

protected:
    FREEZER(HOSTCONTEXT* context, void* owner, std::uint16_t weaponId, const kvVector3& hold, const Look& look,
            Rule rule);
    void DrawBursts(const kvVector3& impact, const kvVector3& normal) override;
    void DrawImpactGlow(const kvVector3& impact) override;
    void DrawLook(const kvVector3& start, const kvVector3& end, const kvTransform& r) override;

private:
    Look look;
};

class FREEZERCANNON : public FREEZER {
public:
    FREEZERCANNON(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);
};

class FREEZERPISTOL : public FREEZER {
public:
    FREEZERPISTOL(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);
};

// ---- ray gun

class RAYGUN : public BEAMPOINTWEAPON {
public:
    static constexpr float SegmentLength = 32.0f;

    RAYGUN(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);

    float GetBeamWidth() const { return beamWidth; }
    float GetSpinPhase() const { return spinPhase; }
    // Strands the beam is drawn with: the integer part of width x 4, none below 1.
    int StrandCount() const;

protected:
    RAYGUN(HOSTCONTEXT* context, void* owner, std::uint16_t weaponId, float widthScale);
    void DrawBursts(const kvVector3& impact, const kvVector3& normal) override;
    void DrawImpactGlow(const kvVector3& impact) override;
    void DrawLook(const kvVector3& start, const kvVector3& end, const kvTransform& r) override;
    void StepLook(float dt) override;

private:
    float beamWidth = 0.0f;
    float spinPhase = 0.0f;
};

class RAYGUNPISTOL : public RAYGUN {
public:
    RAYGUNPISTOL(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);
};

// ---- flamethrower

class FLAMETHROWER : public STREAMPOINTWEAPON {
public:
    static constexpr std::uint16_t FlameShotRow = 13;
    static constexpr float DefaultFlameSpeed = 750.0f;
    static constexpr float FlameTime = 1.2f;
    static constexpr float EmissionGap = 0.025f;
    static constexpr float RestartReach = 20.0f;
    static constexpr float HitReach = 10.0f;
    static constexpr std::uint32_t TrailCategory = 7;
    static constexpr std::uint32_t TrailType = 65572;

    FLAMETHROWER(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);

    void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
              BYTE secondFlag) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

    float GetFlameTimeLeft() const { return flameTimeLeft; }
    float GetFlameSpeed() const { return flameSpeed; }
    float GetLastEmissionTime() const { return lastEmissionTime; }
    const kvVector3& GetLastEmissionPoint() const { return lastEmissionPoint; }
    // Where the puff made last began its trail.
    const kvVector3& GetLastPreviousPoint() const { return lastPreviousPoint; }
    const kvVector3& GetFlameDirection() const { return flameDirection; }
    bool RestartPending() const { return restart != 0; }
    std::int32_t GetShotTarget() const { return shotTarget; }

protected:
    // As the beams': "BONE02" of a model, else the origin.
    virtual kvTransform Nozzle() const;

private:
    kvVector3 flameDirection{0, 0, -1};
    float lastEmissionTime = EmissionGap;
    float flameTimeLeft = -1.0f;
    BYTE restart = 1;
    kvVector3 lastEmissionPoint{0, 0, 0};
    kvVector3 lastEmissionDirection{0, 0, 0};
    kvVector3 lastPreviousPoint{0, 0, 0};
    float flameSpeed = DefaultFlameSpeed;
};
