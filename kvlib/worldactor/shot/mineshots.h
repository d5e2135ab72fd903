// Mines: shots that lie still where a mine tool placed them, arm after a countdown and
// then wait to go off — the laser mine when its tripwire beam meets an actor, the movement
// mine when it sees anything that moves, the time mine when its fuse runs out. Damage or a
// shot striking an armed mine sets any of them off as well. Only the authority places
// them (from the 40-byte spawn record); clients build their copies from the 12-byte state
// record the authority sends and run the same steps.
//
// Also here: the poison bullet, which leaves a trail of green particles behind it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

class ACTOROBJECT;
struct NETMESSAGE;
struct MINESHOTARGS;

// Spawn record, 40 bytes: reserved 0-3, position 4, orientation (pitch, yaw, roll in
// degrees) 16, damage factor 28, reserved 32-35, weapon id 36, reserved 38-39.
struct MINESPAWNRECORD {
    static constexpr std::size_t Size = 40;

    kvVector3 position{0, 0, 0};
    kvVector3 orientation{0, 0, 0};
    float factor = 0.0f;
    float reserved = 0.0f;  // written by the mine items, never read
    std::uint16_t weaponId = 0;
};

// State record, 12 bytes: position as three words of X + 0x8000 (0), the packed yaw word
// (6), the pitch byte (8), the arming countdown in tenths of a second (9), weapon id (10).
// Roll is not carried.
struct MINESTATERECORD {
    static constexpr std::size_t Size = 12;
    static constexpr float ArmUnit = 10.0f;
    static constexpr float ArmLongest = 25.0f;  // longer countdowns are carried as 255

    kvVector3 position{0, 0, 0};
    float pitch = 0.0f;
    float yaw = 0.0f;
    BYTE armByte = 0;
    std::uint16_t weaponId = 0;
};

// False (and *out untouched) for another size or a float that is not finite.
bool ReadMineRecord(SHOTRECORDBYTES bytes, MINESPAWNRECORD* out);
std::vector<std::byte> WriteMineRecord(const MINESPAWNRECORD& record);

// Reads as far as the record goes and never past its 12 bytes: answers 0 below 6 bytes,
// 6 with the position only, 9 with the angles too, 10 with the countdown byte, 12 with the
// weapon id. Fields beyond what was read stay as they were.
std::int32_t ReadMineState(const BYTE* record, std::int32_t size, MINESTATERECORD* out);
// Writes as far as the room goes, by the same steps; answers the bytes written. The
// position must be finite: otherwise nothing is written.
std::int32_t WriteMineState(const MINESTATERECORD& record, BYTE* out, std::int32_t room);
// The countdown byte: 0 below 0.01 s (and for what is not a number), 255 above 25 s.
BYTE MineArmByte(float seconds);

class MINESHOT : public SHOT {
public:
    static constexpr std::uint16_t FixedShotId = 10;
    static constexpr float ArmTime = 4.0f;
    static constexpr float ArmedBelow = 0.01f;
    static constexpr std::uint16_t ArmSound = 20;
    static constexpr std::uint16_t ArmSoundKind = 5;
    static constexpr float ArmSoundRadius = 250.0f;
    static constexpr std::uint16_t UpdateFlags = 4;  // guaranteed
    static constexpr WORD Model = 16;
    static constexpr WORD ModelSection = 5;
    static constexpr float ModelScale = 0.05f;
    static constexpr float BlinkInterval = 2.0f;

    ~MINESHOT() override;  // the model goes with the mine

    // Counts down to arming, then hands each step to the kind's watch; re-files the mine
    // in the world grid every step it stays.
    void Update(float time, float step) override;
    // Type-17 updates: the state after the 6-byte header. Always true.
    bool OnUpdateMessage(NETMESSAGE* message) override;
    // The state to one station, or with 255 to the stations whose areas hold the mine.
    bool SendUpdate(BYTE station) override;
    // A shot striking an armed mine trips it.
    bool OnTouch(float time, BASEWORLDACTOR* other, void* collision) override;
    // Damage (message 3 of 32 bytes) arms and trips the mine: it goes off at its next step.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;

    // Arms the mine; with quiet unset and effects on the arming sound plays.
    virtual void OnArmed(bool quiet);
    // Bytes read of a state record: 0, 6, 9 or 10 (the weapon id is not taken).
    virtual std::int32_t ReadState(const BYTE* record, std::int32_t size);
    // Bytes written: 0, 6, 9, 10 or 12, as far as the room goes.
    virtual std::int32_t WriteState(BYTE* out, std::int32_t room);

    std::uint16_t GetClassId() const { return classId; }
    const kvVector3& GetOrientation() const { return orientation; }
    float GetArmTimer() const { return armTimer; }
    bool IsArmed() const { return armed != 0; }
    bool IsTripped() const { return tripped != 0; }
    ACTOROBJECT* GetModel() const { return model; }
    float GetLastBlink() const { return lastBlink; }

protected:
    // From the 40-byte spawn record or the 12-byte state record (damage factor 1). Throws
    // EXCEPTION for another size, a value that is not finite, or no Shots row.
    MINESHOT(HOSTCONTEXT* context, std::uint16_t classId, std::span<const std::byte> record, float time,
             float armTime);

private:
    MINESHOT(HOSTCONTEXT* context, std::uint16_t classId, float time, float armTime, const MINESHOTARGS& args);

protected:
    // The armed mine's step: true when it goes off now.
    virtual bool Watch(float time, float step) = 0;
    // Where the scorch goes and which way it faces.
    virtual void ScorchPlace(kvVector3* at, kvVector3* normal) const = 0;

    // Area damage of the Damage row in the mine's name, the explosion's looks, removal.
    void GoOff();
    void MakeModel(const kvVector3& angles);
    // The red blink every 2 s; false when it was not yet time.
    bool Blink(float t);
    kvVector3 Direction() const;
    void LinkIntoGrid();

    std::uint16_t classId = 0;
    kvVector3 orientation{0, 0, 0};
    float armTimer = 0.0f;
    BYTE armed = 0;
    BYTE tripped = 0;
    ACTOROBJECT* model = nullptr;
    float lastBlink = 0.0f;
};

// (context, 40- or 12-byte record, creation time)
class LASERMINE : public MINESHOT {
public:
    static constexpr std::uint16_t TypeId = 35;
    static constexpr float BeamLength = 2000.0f;
    LASERMINE(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;

    const kvVector3& GetBeamDirection() const { return beamDirection; }
    const kvVector3& GetBeamStart() const { return beamStart; }
    const kvVector3& GetBeamEnd() const { return beamEnd; }

protected:
    LASERMINE(HOSTCONTEXT* context, std::uint16_t classId, std::span<const std::byte> record, float time);
    bool Watch(float time, float step) override;
    void ScorchPlace(kvVector3* at, kvVector3* normal) const override;

    kvVector3 beamDirection{0, 0, 0};
    kvVector3 beamStart{0, 0, 0};
    kvVector3 beamEnd{0, 0, 0};
};

class MOVEMENTMINE : public MINESHOT {
public:
    static constexpr std::uint16_t TypeId = 50;
    static constexpr float ArmTime = 3.5f;
    static constexpr float SightRange = 400.0f;
    static constexpr int SightTargets = 16;
    static constexpr std::uint32_t UnseenTypes = 0x31;
    MOVEMENTMINE(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;
    const kvVector3& GetFacing() const { return facing; }

protected:
    bool Watch(float time, float step) override;
    void ScorchPlace(kvVector3* at, kvVector3* normal) const override;

    kvVector3 facing{0, 0, 0};
};

// Set up as the laser mine, but it goes off in the step in which it arms.
class TIMEMINE : public LASERMINE {
public:
    static constexpr std::uint16_t TypeId = 51;
    TIMEMINE(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;

protected:
    bool Watch(float time, float step) override;
    void ScorchPlace(kvVector3* at, kvVector3* normal) const override;
};

// A bullet of the 48-byte record with shot id 11 that draws a poison trail along its path
// and a puff where it strikes.
class POISONSHOT : public BULLETSHOT {
public:
    static constexpr std::uint16_t TypeId = 512;
    static constexpr std::uint16_t FixedShotId = 11;
    static constexpr float TrailSpacing = 10.0f;
    static constexpr int TrailMost = 20;
    static constexpr std::uint16_t ParticleKind = 7;

    POISONSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time);
    void PreRender(float time, float step) override;
    bool OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) override;
    const kvVector3& GetLastTrailPoint() const { return lastTrail; }

private:
    void Trail(const kvVector3& from, const kvVector3& to) const;
    kvVector3 lastTrail{0, 0, 0};
};
