// The slower projectiles that fly for many frames and are kept in step between machines:
// rockets, grenades, the tank grenade, the dummy and ray-gun cannon bolts and the custom
// net shots and grenades. Each describes itself in the range state record, which it sends
// as its world-actor update and which also makes it on the receiving side. A shot the
// authority launched itself is never moved by an update from another station.
#pragma once

#include <cstdint>
#include <span>

#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

struct NETMESSAGE;
struct kvBitmap;
class ACTOROBJECT;
struct FXHANDLE;
class WORLDGFX;

// Reads position, velocity and orientation (pitch, yaw, the third value's bits as a float)
// from a state record of more than 40 bytes; answers 41, or 0 for a shorter record or one
// whose values are not finite (the outputs are then untouched).
std::int32_t ReadRangeShotState(const BYTE* record, std::int32_t size, kvVector3* position, kvVector3* velocity,
                                kvVector3* orientation);

class RANGENETSHOT : public SHOT {
public:
    static constexpr float StateReserve = 100000.0f;
    static constexpr BYTE MsgUpdate = 17;
    static constexpr BYTE MsgEvent = 35;

    bool OnUpdateMessage(NETMESSAGE* message) override;
    bool SendUpdate(BYTE station) override;
    bool Broadcast(NETMESSAGE* message, BYTE byte, std::uint16_t flags, std::uint32_t options) override;
    void PreRender(float time, float step) override;

    ~RANGENETSHOT() override;  // the model goes with the shot

    virtual void OnEvent(BYTE event, std::int32_t size, const BYTE* data);
    // Bytes used: 41, or 0 for a record of 40 bytes or less (42 for the custom kinds) or
    // with values not finite.
    virtual std::int32_t ReadState(const BYTE* record, std::int32_t size);
    // Bytes written: 41 (43 for the custom kinds), or 0 without the room.
    virtual std::int32_t WriteState(BYTE* out, std::int32_t room) const;

    std::uint16_t GetClassId() const { return classId; }
    ACTOROBJECT* GetModel() const { return model; }
    bool IsLaunched() const { return launched; }
    const kvVector3& GetDrawPosition() const { return drawPosition; }
    const kvVector3& GetPreviousPosition() const { return previousPosition; }
    float GetPreviousTime() const { return previousTime; }
    float GetPitch() const { return pitch; }
    float GetYaw() const { return yaw; }
    float GetReserve() const { return reserve; }

    // A state or launch record, told apart by its size; throws EXCEPTION for a record
    // that is neither form.
    struct Record {
        bool launch = false;
        SHOTRANGESTATERECORD state;
        SHOTRANGELAUNCHRECORD start;
    };
    static Record Read(std::span<const std::byte> record);

protected:
    // The custom kinds take the record's shot id. A launch record marks the shot as
    // launched here.
    RANGENETSHOT(HOSTCONTEXT* context, std::uint16_t classId, const Record& record, float time);

    // The step's start: previous position and time.
    void BeginStep();
    // More impact effects shared by the families (each does nothing with effects off).
    // The impact moved along the normal by up to 20 units (halfway to an obstacle), or the
    // impact itself when an engine actor was hit.
    kvVector3 EffectPoint(const kvVector3& at, const kvCollisionInfo& collision) const;
    void Debris(const kvVector3& at, float spread, std::int32_t count) const;
    void Scorch(const kvVector3& at, const kvVector3& normal, float size) const;
    void Particle(std::uint16_t kind, const kvVector3& at, const kvVector3& v, const float colour[4], float size,
                  std::uint32_t life) const;
    void LinkIntoGrid();
    // Area damage of the shot's row at the point, named after applier.
    void Explode(const kvVector3& at, BASEWORLDACTOR* applier);
    kvVector3 Direction() const;
    bool IsCustom() const { return custom; }
    // The model of actor resource index, section 2; none with effects off.
    void MakeModel(WORD index, float scale);
    void PlaceModel(const kvVector3& angles, float t, bool shown);

    std::uint16_t classId = 0;
    bool custom = false;
    bool launched = false;
    kvVector3 drawPosition{0, 0, 0};
    kvVector3 previousPosition{0, 0, 0};
    float pitch = 0.0f;
    float yaw = 0.0f;
    std::uint32_t orientationExtra = 0;
    float previousTime = 0.0f;
    float reserve = 0.0f;
    ACTOROBJECT* model = nullptr;
};

// The factory's constructor shapes: (context, record, creation time), and for the custom
// kinds (context, record) at the context's time.
#define KV_RANGENETSHOT_CTORS(NAME)                                                              \
    NAME(HOSTCONTEXT* context, std::span<const std::byte> record, float time)                    \
        : NAME(context, RANGENETSHOT::Read(record), time) {}

class ROCKET : public RANGENETSHOT {
public:
    static constexpr std::uint16_t ClassId = 15;
    KV_RANGENETSHOT_CTORS(ROCKET)
    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;
    const kvVector3& GetThrust() const { return thrust; }
    float GetLaunchTime() const { return launchTime; }

protected:
    struct Looks {
        float shakeRadius, shakeStrength, spread;
        std::int32_t count;
        float flashSize, smokeSize, smokeBase;
    };
    ROCKET(HOSTCONTEXT* context, const Record& record, float time, std::uint16_t classId = ClassId);
    virtual Looks Effects() const { return {600.0f, 11.0f, 250.0f, 4, 0.8f, 0.9f, 0.2f}; }
    kvVector3 thrust{0, 0, 0};
    float launchTime = 0.0f;
};

class MINIROCKET : public ROCKET {
public:
    static constexpr std::uint16_t ClassId = 19;
    KV_RANGENETSHOT_CTORS(MINIROCKET)

protected:
    MINIROCKET(HOSTCONTEXT* context, const Record& record, float time) : ROCKET(context, record, time, ClassId) {}
    Looks Effects() const override { return {450.0f, 8.0f, 100.0f, 1, 0.4f, 0.45f, 0.1f}; }
};

class GRENADE : public RANGENETSHOT {
public:
    static constexpr std::uint16_t ClassId = 34;
    static constexpr float SubStep = 0.008f;
    static constexpr float Fuse = 2.0f;
    static constexpr float Gravity = 1500.0f;
    KV_RANGENETSHOT_CTORS(GRENADE)
    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;
    float GetFuse() const { return fuse; }
    bool IsInert() const { return inert; }

protected:
    GRENADE(HOSTCONTEXT* context, const Record& record, float time);
    float fuse = Fuse;
    bool inert = true;
    float spinPitch = 0.0f;
    float spinYaw = 0.0f;
};

class TANKGRENADE : public RANGENETSHOT {
public:
    static constexpr std::uint16_t ClassId = 213;
    static constexpr float Gravity = 1000.0f;
    static constexpr float HiddenFor = 0.1f;
    KV_RANGENETSHOT_CTORS(TANKGRENADE)
    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;
    bool SendUpdate(BYTE station) override;
    // The model shows only after the first 0.1 s of flight.
    bool ModelShownAt(float t) const { return t - launchTime >= HiddenFor; }

protected:
    TANKGRENADE(HOSTCONTEXT* context, const Record& record, float time);
    float launchTime = 0.0f;
};

class DUMMYSHOT : public RANGENETSHOT {
public:
    static constexpr std::uint16_t ClassId = 9;
    static constexpr std::uint32_t ExplosionEffect = 65560;
    static constexpr std::uint32_t GlowEffect = 65564;
    static constexpr std::int32_t SpritePoly = 2;
    static constexpr std::int32_t SpriteFlags = 33;
    KV_RANGENETSHOT_CTORS(DUMMYSHOT)
    ~DUMMYSHOT() override;  // the glow is stopped, the sprite's texture let go
    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;

protected:
    DUMMYSHOT(HOSTCONTEXT* context, const Record& record, float time);
    WORLDGFX* glow = nullptr;  // the world's
    kvBitmap* sprite = nullptr;
    float glowColour[4] = {0, 0, 0, 64};  // the glow reads it while the shot lives
};

class RAYGUNCANNONSHOT : public RANGENETSHOT {
public:
    static constexpr std::uint16_t ClassId = 219;
    static constexpr int MaxCollected = 16;
    static constexpr std::uint32_t BurstEffect = 65569;
    KV_RANGENETSHOT_CTORS(RAYGUNCANNONSHOT)
    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;
    const kvVector3& GetForwardVelocity() const { return forward; }

protected:
    RAYGUNCANNONSHOT(HOSTCONTEXT* context, const Record& record, float time);
    kvVector3 forward{0, 0, 0};
};

// The burst effect's creation record.
struct RAYGUNBURSTRECORD {
    const kvVector3* point;
    float forward[3];
    float colour[4];
    float one;
    std::int32_t count;
    std::int32_t ids[RAYGUNCANNONSHOT::MaxCollected];
    std::int32_t spare;
};
static_assert(sizeof(void*) != 8 || sizeof(RAYGUNBURSTRECORD) == 112);

class CUSTOMNETSHOT : public RANGENETSHOT {
public:
    static constexpr std::uint16_t ClassId = 221;
    CUSTOMNETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record);
    ~CUSTOMNETSHOT() override;
    void Update(float time, float dt) override;
    void PreRender(float time, float step) override;
    bool HasEffects() const { return frameEffect || hitEffect; }

protected:
    CUSTOMNETSHOT(HOSTCONTEXT* context, const Record& record, float time, std::uint16_t classId);
    void HitEffects(const kvVector3& at, const kvCollisionInfo& collision, float shakeStrength) const;
    FXHANDLE* frameEffect = nullptr;
    FXHANDLE* hitEffect = nullptr;
    kvVector3 lastDrawn{0, 0, 0};
};

class CUSTOMGRENADESHOT : public CUSTOMNETSHOT {
public:
    static constexpr std::uint16_t ClassId = 223;
    CUSTOMGRENADESHOT(HOSTCONTEXT* context, std::span<const std::byte> record);
    void Update(float time, float dt) override;
    float GetFuse() const { return fuse; }

protected:
    float fuse = GRENADE::Fuse;
};
