// Stream shots: instant beams (laser, lightning) that reach from the shooter to their end
// in the frame they are made, damage their target once and stay drawn for a moment. Made
// locally on every machine from the bullet record.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

struct kvBitmap;
struct kvUserVertex;

class STREAMSHOT : public SHOT {
public:
    static constexpr float BoxHalfSize = 2.0f;
    static constexpr std::uint32_t BoxContents = 0x43;
    static constexpr std::int32_t BoxCollide = 7;
    static constexpr std::uint32_t BoxUsers = 1;
    static constexpr float HeightUnit = 3.0f;

    // (context, 48-byte bullet record, creation time). Throws EXCEPTION for a record the
    // bullet reader refuses or without a Shots row.
    STREAMSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time, std::uint16_t shotId, float displayTime);
    ~STREAMSHOT() override;

    void Update(float time, float step) override;  // the one trace, then the display countdown
    // Damage for the target only; true.
    virtual bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision);

    // Test seam: while set, every polygon goes to the sink instead of the frame's queue;
    // its answer stands for the queue's (0: refused).
    using POLYSINK = std::int32_t (*)(void* user, const kvUserVertex* vertices, std::int32_t count,
                                      kvBitmap* bitmap, std::int32_t kind, std::int32_t flags, float scale);
    static void SetPolySink(POLYSINK sink, void* user);

    const kvVector3& GetDirection() const { return direction; }
    const kvVector3& GetBeamEnd() const { return beamEnd; }
    float GetRange() const { return range; }
    float GetDisplayTime() const { return displayTime; }
    bool IsPending() const { return pending != 0; }
    std::int32_t GetTargetId() const { return targetId; }
    BYTE GetTargetHeight() const { return targetHeight; }

private:
    STREAMSHOT(HOSTCONTEXT* context, const SHOTBULLETRECORD& record, float time, std::uint16_t shotId,
               float displayTime);

protected:
    // The leaves' textures: 8 of bank 3, 4 of bank 4 (the beam), 9 of bank 1 (the glow).
    void TakeTextures();
    // A straight beam from the end (full alpha) to the shot, then the two glows at the end.
    void DrawBeam(const float colour[3], bool glows);
    void DrawGlows(const float colour[3]);
    void Queue(const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap, std::int32_t kind, float scale);

    kvVector3 direction{0, 0, 0};
    kvVector3 beamEnd{0, 0, 0};
    float range = 0.0f;
    float displayTime = 0.0f;
    BYTE pending = 1;
    std::int32_t targetId = SHOTBULLETRECORD::NoTarget;
    BYTE targetHeight = 0;

    struct Texture {
        kvBitmap* bitmap = nullptr;
        WORD index = 0;
        WORD bank = 0;
    };
    Texture textures[3];
};

class LASERSHOT : public STREAMSHOT {
public:
    static constexpr std::uint16_t TypeId = 529;
    static constexpr std::uint16_t FixedShotId = 29;
    LASERSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time);
    void PreRender(float time, float step) override;
};

class LIGHTNINGSHOT : public STREAMSHOT {
public:
    static constexpr std::uint16_t TypeId = 519;
    static constexpr std::uint16_t FixedShotId = 21;
    static constexpr int Bolts = 3;
    static constexpr int Segments = 8;
    LIGHTNINGSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time);
    void PreRender(float time, float step) override;
};
