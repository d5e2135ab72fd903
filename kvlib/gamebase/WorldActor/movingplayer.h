// A moving object driven by a player's control bits: walking, running, jumping,
// crouching and flying, landing on floors, riding moving models and stepping up
// ledges. MOVINGCHAR is the common base of the characters; it adds nothing yet.
#pragma once

#include <cstdint>

#include "gamebase/WorldActor/movingobject.h"

// Control bits.
constexpr std::uint16_t MOVECTRL_FLY = 0x01;
constexpr std::uint16_t MOVECTRL_CROUCH = 0x02;
constexpr std::uint16_t MOVECTRL_STRAFELEFT = 0x08;
constexpr std::uint16_t MOVECTRL_STRAFERIGHT = 0x10;
constexpr std::uint16_t MOVECTRL_WALK = 0x20;
constexpr std::uint16_t MOVECTRL_FORWARD = 0x40;
constexpr std::uint16_t MOVECTRL_BACKWARD = 0x80;
constexpr std::uint16_t MOVECTRL_JUMP = 0x400;

// Message codes between moving objects and what they touch.
constexpr std::uint32_t WAMSG_GETMOTION = 12;  // out: the motion per second (12 bytes)
constexpr std::uint32_t WAMSG_PUSHED = 21;     // {the pusher, the push vector} (24 bytes on the wire)

class MOVINGCHAR : public MOVINGOBJECT {
public:
    using MOVINGOBJECT::MOVINGOBJECT;
    ~MOVINGCHAR() override = default;
};

class MOVINGPLAYER : public MOVINGCHAR {
public:
    static constexpr float DefaultEyeHeight = 54.0f;
    static constexpr float HalfWidth = 12.0f;
    static constexpr float CrouchEyeHeight = 32.0f;
    static constexpr float HeldEyeHeight = 10.0f;
    static constexpr float EyeSpeed = 100.0f;  // units per second
    static constexpr float Gravity = 1500.0f;
    static constexpr float FlyGravity = 0.2f;
    // A step-up rises 30, or 60 when the previous step stood on a surface bit (0x01 or
    // 0x02), and then looks this far down for the ledge.
    static constexpr float StepRise = 30.0f;
    static constexpr float SurfaceStepRise = 60.0f;
    static constexpr float StepDownDepth = 31.0f;

    // The record of WAMSG_PUSHED.
    struct PUSH {
        MOVINGPLAYER* pusher;
        kvVector3 vector;
    };

    MOVINGPLAYER(HOSTCONTEXT* context, std::uint16_t networkClass);
    ~MOVINGPLAYER() override = default;

    void Update(float time, float dt) override;
    std::int32_t OnCollision(const MOVEHIT& hit) override;
    void SetMoveState(const MOVESTATE& state) override;
    void GetMoveState(MOVESTATE* out) const override;

    std::uint16_t GetControlBits() const { return controlBits; }
    void SetControlBits(std::uint16_t bits) { controlBits = bits; }
    float GetEyeHeight() const { return eyeHeight; }
    float GetStandingEyeHeight() const { return standingEyeHeight; }
    // Also sets the eye height and the box top.
    void SetStandingEyeHeight(float height);
    void SetView(float newPitch, float newYaw) {
        pitch = newPitch;
        yaw = newYaw;
    }
    float GetPitch() const { return pitch; }
    float GetYaw() const { return yaw; }

    // Yaw 0 looks along +z with left along +x; a positive pitch looks up.
    void GetDirections(bool followView, kvVector3* forward, kvVector3* left) const;

protected:
    std::int32_t StepUp(const MOVEHIT& hit);
    // A floor hit on a model or an actor: moved along by its motion of this step.
    void Carry(const MOVEHIT& hit);
    void SetEye(float height) {
        eyeHeight = height;
        boxMax.Y = height + 10.0f;
    }

    std::uint16_t controlBits = 0;
    float eyeHeight = DefaultEyeHeight;
    float standingEyeHeight = DefaultEyeHeight;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float playerValue = 0.0f;
};
