// What creatures throw and spit: crab spit, fire balls, fire rockets, rockets, slime and
// spikes. They are bullets in every respect that counts (spawned on every machine from
// the bullet record, flown, homed and damaging by the bullet's rules); only their looks
// and impact effects are their own, and those exist only with effects on.
#pragma once

#include <cstdint>
#include <span>

#include "worldactor/shot/bulletshot.h"

class ACTOROBJECT;
class WORLDGFX;
struct DynamicLight;
struct kvWorld;

// A bullet carrying an engine light of its own (not the Shots row's), which follows the
// draw point and goes with the shot.
class LITCREATURESHOT : public BULLETSHOT {
public:
    static constexpr float LightRadius = 150.0f;
    static constexpr float FollowRadius = 100.0f;
    static constexpr std::uint16_t LaunchSound = 12;

    ~LITCREATURESHOT() override;
    const DynamicLight* GetOwnLight() const { return ownLight; }

protected:
    // With effects on: the light and the launch sound.
    LITCREATURESHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record, float time);
    void MoveOwnLight(const kvVector3& at);

private:
    DynamicLight* ownLight = nullptr;
    kvWorld* ownLightWorld = nullptr;
};

class ECRABSHOT : public LITCREATURESHOT {
public:
    static constexpr std::uint16_t ShotId = 39;
    static constexpr WORD Model = 202;
    static constexpr WORD ModelSection = 2;
    static constexpr float ModelScale = 0.04f;
    static constexpr float RollPerSecond = 2200.0f;
    static constexpr int Fragments = 7;

    ECRABSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    ~ECRABSHOT() override;
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    ACTOROBJECT* GetModel() const { return model; }

private:
    ACTOROBJECT* model = nullptr;
};

// The fire rocket's dense fire; its impact (debris, a blast sound and a ring of dust) is
// the fire ball's too.
class EFIREROCKETSHOT : public LITCREATURESHOT {
public:
    static constexpr std::uint16_t ShotId = 28;
    static constexpr int RingParticles = 48;
    static constexpr float RingSpeed = 300.0f;

    EFIREROCKETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;

protected:
    EFIREROCKETSHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record, float time);
};

class EFIRESHOT : public EFIREROCKETSHOT {
public:
    static constexpr std::uint16_t ShotId = 38;
    EFIRESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;
};

// A rocket flown as a bullet: the range rocket's model, smoke and white trails, with the
// shot light.
class EROCKETSHOT : public BULLETSHOT {
public:
    static constexpr std::uint16_t ShotId = 23;
    static constexpr WORD Model = 200;
    static constexpr float ModelScale = 0.03f;
    static constexpr std::uint32_t TrailEffect = 65555;

    EROCKETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    ~EROCKETSHOT() override;  // ends the trails
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    ACTOROBJECT* GetModel() const { return model; }
    WORLDGFX* GetTrail(int i) const { return i == 0 || i == 1 ? trails[i] : nullptr; }
    const kvVector3& GetThrust() const { return thrust; }

private:
    ACTOROBJECT* model = nullptr;
    WORLDGFX* trails[2] = {nullptr, nullptr};
    kvVector3 thrust{0, 0, 0};
    float trailColour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
};

class SLIMESHOT : public BULLETSHOT2 {
public:
    static constexpr std::uint16_t ShotId = 22;
    static constexpr int FrameParticles = 5;
    static constexpr int SplashParticles = 30;

    SLIMESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
};

// Leaves a thin line of dark dust along its path.
class SPIKESHOT : public BULLETSHOT2 {
public:
    static constexpr std::uint16_t ShotId = 24;
    static constexpr float LineSpacing = 20.0f;
    static constexpr int LineParticles = 20;  // at most, per line

    SPIKESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    const kvVector3& GetTrailPoint() const { return trailPoint; }

private:
    void Line(const kvVector3& from, const kvVector3& to) const;
    kvVector3 trailPoint{0, 0, 0};
};
