// Field shots: areas that lie on the ground for their lifetime and pulse damage over the
// actors standing in them. The authority's field sends its state; mirrored copies are
// made from that state and follow its updates. The base pulse hits players every 3 s;
// each leaf adds a pulse and looks of its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

struct FXHANDLE;
class FXSCRIPTMGR;
struct NETMESSAGE;
struct FIELDSHOTARGS;

class FIELDSHOT : public SHOT {
public:
    static constexpr std::int32_t ShotIdFromRecord = -1;
    static constexpr float FirstPulse = 1.0f;
    static constexpr float PulseInterval = 3.0f;
    static constexpr float LeafInterval = 0.5f;
    static constexpr float PulseFactor = 6.0f;   // the base pulse's damage factor multiplier
    static constexpr float HeightReach = 160.0f;  // players further above or below are not hit
    static constexpr float SightRaise = 50.0f;
    static constexpr int PulseTargets = 16;
    static constexpr int LeafTargets = 64;
    static constexpr std::int32_t PulseForce = 10;
    static constexpr std::uint32_t UntouchableTypes = 0x31;
    static constexpr std::uint16_t UpdateFlags = 4;  // guaranteed
    static constexpr BYTE UpdateType = 17;
    static constexpr std::int32_t UpdateHeader = 6;
    static constexpr std::uint32_t OwnerBits = 0x3FF;

    // From the 32- or 36-byte spawn record or the 17- or 23-byte state record. Throws
    // EXCEPTION for another size, a float that is not finite, or no Shots row.
    FIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, std::int32_t shotId, std::uint16_t classId);

    void Update(float time, float step) override;  // the base field step
    // Type-17 updates: the state after the 6-byte header. Always true.
    bool OnUpdateMessage(NETMESSAGE* message) override;
    // The state to one station, or with 255 to the stations whose areas hold the field.
    bool SendUpdate(BYTE station) override;

    virtual void OnFieldHook() {}
    // Bytes read of a state record: 0 when too short or its position is not finite.
    virtual std::int32_t ReadState(const BYTE* record, std::int32_t size);
    // Bytes written: 0 when the room is too small.
    virtual std::int32_t WriteState(BYTE* out, std::int32_t room);

    float GetLifetime() const { return lifetime; }
    float GetStateFactor() const { return stateFactor; }
    float GetFieldRadius() const { return fieldRadius; }
    float GetFieldScale() const { return fieldScale; }
    float GetPulseTimer() const { return pulseTimer; }
    float GetLeafTimer() const { return leafTimer; }
    std::uint16_t GetClassId() const { return classId; }

private:
    FIELDSHOT(HOSTCONTEXT* context, std::uint16_t classId, const FIELDSHOTARGS& args);

protected:
    // The leaves' own pulse: every actor of any type within the radius but the
    // untouchable ones, each hit at its own position. The applier is the shooter or none;
    // with needShooter nobody is hit once the shooter has left.
    void LeafPulse(float time, float step, std::uint16_t pulseDamageId, BYTE damageType, bool needShooter);
    // The field square's random point at the height given.
    kvVector3 RandomPoint(float height) const;
    // The state as the record carries it (the custom tail left out).
    SHOTFIELDSTATERECORD StateRecord() const;
    // The record's bytes into out, which has room; answers their count.
    static std::int32_t CopyState(const std::vector<std::byte>& bytes, BYTE* out);

    float lifetime = 0.0f;
    float stateFactor = 0.0f;
    float fieldRadius = 0.0f;
    float fieldScale = 0.0f;
    float pulseTimer = FirstPulse;
    float leafTimer = 0.0f;
    std::uint16_t classId = 0;
    std::uint16_t recordShotId = 0;
    std::uint32_t recordBoundActorId = SHOTFIELDRECORD::NoOwner;
};

// (context, 32-byte spawn or 17-byte state record)
class POISONFIELDSHOT : public FIELDSHOT {
public:
    static constexpr std::uint16_t TypeId = 214;
    static constexpr std::uint16_t FixedShotId = 16;
    static constexpr std::uint16_t PulseDamageId = 1;
    POISONFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record);
    void Update(float time, float step) override;
    void PreRender(float time, float step) override;
};

class STUNFIELDSHOT : public FIELDSHOT {
public:
    static constexpr std::uint16_t TypeId = 215;
    static constexpr std::uint16_t FixedShotId = 17;
    STUNFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record);
    void Update(float time, float step) override;
    void PreRender(float time, float step) override;
};

class EARTHQUAKESHOT : public FIELDSHOT {
public:
    static constexpr std::uint16_t TypeId = 216;
    static constexpr std::uint16_t FixedShotId = 18;
    EARTHQUAKESHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record);
    void Update(float time, float step) override;

protected:
    EARTHQUAKESHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, std::uint16_t shotId, std::uint16_t classId);
};

class METEORSTORMSHOT : public EARTHQUAKESHOT {
public:
    static constexpr std::uint16_t TypeId = 217;
    static constexpr std::uint16_t FixedShotId = 19;
    METEORSTORMSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record);
};

class FIREFIELDSHOT : public FIELDSHOT {
public:
    static constexpr std::uint16_t TypeId = 218;
    static constexpr std::uint16_t FixedShotId = 20;
    FIREFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record);
    void Update(float time, float step) override;
    void PreRender(float time, float step) override;
};

// (context, 36-byte spawn or 23-byte state record): the shot id comes from the record,
// the looks from the Shots row's "FrameFx" script, and the field lives only while the
// actor of its bound id's low 10 bits exists.
class CUSTOMFIELDSHOT : public FIELDSHOT {
public:
    static constexpr std::uint16_t TypeId = 222;
    static constexpr int Instances = 10;
    static constexpr float SpreadFactor = 2.5f;
    static constexpr float RadiusGrowth = 1.3f;

    CUSTOMFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record);
    ~CUSTOMFIELDSHOT() override;

    void Update(float time, float step) override;
    void PreRender(float time, float step) override;
    std::int32_t ReadState(const BYTE* record, std::int32_t size) override;
    std::int32_t WriteState(BYTE* out, std::int32_t room) override;

    float GetSpread() const { return spread; }
    std::uint32_t GetBoundActorId() const { return boundActorId; }
    FXHANDLE* GetInstance(int index) const { return instances.at(static_cast<std::size_t>(index)); }
    const kvVector3& GetInstancePosition(int index) const { return places.at(static_cast<std::size_t>(index)); }

private:
    std::array<FXHANDLE*, Instances> instances{};
    std::array<kvVector3, Instances> places{};
    std::array<float, Instances> phases{};
    FXSCRIPTMGR* scripts = nullptr;  // the registry the instances came from
    float spread = 0.0f;
    std::uint32_t boundActorId = SHOTFIELDRECORD::NoOwner;
};
