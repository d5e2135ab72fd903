// The tools that work on a target for a while, and the hand lamp. The mining and scanner
// tools ask the authority with a tool message; the authority checks the target, starts
// the tool on both sides and, when the time runs out, gives the mined item or reports
// the scan. Both draw a beam to the target while they run. The flashlight drives a lamp
// modification. Made with (context, owner, creation time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/hostcontext.h"
#include "worldactor/weapon/useitems.h"

class FLASHLIGHTMOD;
struct FXHANDLE;
struct kvBitmap;

// The payload of the requests and starts (mining 11, 12; scanner 15, 16): i32 target
// id, f32 time.
struct TOOLTARGETTIME {
    static constexpr std::size_t Size = 8;
    std::int32_t targetId = 0;
    float time = 0.0f;
};
std::vector<std::byte> WriteToolTargetTime(const TOOLTARGETTIME& payload);
// Exactly 8 bytes; a time that is no number reads as 0.
bool ReadToolTargetTime(std::span<const std::byte> bytes, TOOLTARGETTIME* out);

// Shared by the mining and the scanner tool: the request on the trigger, the beam's
// start, the sides that take each kind.
class TARGETSTREAMTOOL : public STREAMUSEITEM {
public:
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void Use(float, float, const kvTransform&, std::uint32_t) override {}

    float GetSequenceTime() const { return sequenceTime; }
    std::int32_t GetTarget() const { return shotTarget; }

protected:
    TARGETSTREAMTOOL(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, BYTE requestKind);

    // A request taken by the authority (CanUse decides); a start taken by the player's
    // side; a stop.
    virtual void OnRequest(const TOOLTARGETTIME& request, bool answer) = 0;
    virtual void OnStart(const TOOLTARGETTIME& start) = 0;
    virtual void Stop() = 0;
    virtual bool IsStopKind(BYTE kind) const = 0;

    bool Offline() const { return context && !context->isServer && !context->isClient; }
    bool Server() const { return context && context->isServer; }
    // Where the beam leaves: bone "BONE02" of the first-person model, else of the
    // third-person one, else the origin.
    kvVector3 BeamStart() const;
    BASEWORLDACTOR* ActorOf(std::int32_t id) const;
    kvVector3 OwnerPosition() const;

    BYTE requestKind;
};

class MININGTOOL : public TARGETSTREAMTOOL {
public:
    static constexpr std::uint16_t TypeId = 32061;
    static constexpr float Reach = 400.0f;
    static constexpr float ExtraTime = 1.0f;
    static constexpr std::uint32_t MinedItem = 51;  // to the target, 4 bytes out
    static constexpr std::int32_t NoMineText = 14;  // text 114 of group 6
    static constexpr BYTE KindStop = 3;
    static constexpr BYTE KindStopped = 4;
    static constexpr BYTE KindRequest = 11;
    static constexpr BYTE KindStart = 12;

    MININGTOOL(HOSTCONTEXT* context, void* owner, float creationTime);
    ~MININGTOOL() override;

    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;

    std::int32_t GetMinedItemType() const { return minedItemType; }
    const kvVector3& GetTargetPosition() const { return targetPosition; }

private:
    struct Texture {
        kvBitmap* bitmap = nullptr;
        WORD index = 0;
        WORD bank = 0;
    };
    void OnRequest(const TOOLTARGETTIME& request, bool answer) override;
    void OnStart(const TOOLTARGETTIME& start) override;
    void Stop() override;
    bool IsStopKind(BYTE kind) const override { return kind == KindStop || kind == KindStopped; }
    void Run();

    std::int32_t minedItemType = 0;
    kvVector3 targetPosition{0, 0, 0};
    Texture spark, beam, glow;
};

class SCANNERTOOL : public TARGETSTREAMTOOL {
public:
    static constexpr std::uint16_t TypeId = 32049;
    static constexpr float Reach = 3000.0f;
    static constexpr float ExtraTime = 3.0f;
    static constexpr std::uint32_t ScanQuery = 42;  // to the target, 20 bytes, the result first
    static constexpr std::int32_t ScanQuerySize = 20;
    static constexpr BYTE KindStop = 13;
    static constexpr BYTE KindStopped = 14;
    static constexpr BYTE KindRequest = 15;
    static constexpr BYTE KindStart = 16;
    static constexpr const char* EffectName = "scanner_shot";

    SCANNERTOOL(HOSTCONTEXT* context, void* owner, float creationTime);
    ~SCANNERTOOL() override;

    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;

    std::int32_t GetScanResult() const { return scanResult; }
    FXHANDLE* GetEffect() const { return effect; }
    float GetPhase() const { return phase; }

private:
    void OnRequest(const TOOLTARGETTIME& request, bool answer) override;
    void OnStart(const TOOLTARGETTIME& start) override;
    void Stop() override;
    bool IsStopKind(BYTE kind) const override { return kind == KindStop || kind == KindStopped; }
    void StartScan();
    void FreeEffect();

    std::int32_t scanResult = 0;
    FXHANDLE* effect = nullptr;
    float phase = 0.0f;
};

class FLASHLIGHT : public USEITEM {
public:
    static constexpr std::uint16_t TypeId = 32060;
    static constexpr float RangeFactor = 1.5f;
    // Makes the lamp; null when it cannot be made.
    using LampMaker = std::unique_ptr<FLASHLIGHTMOD> (*)(HOSTCONTEXT* context);

    FLASHLIGHT(HOSTCONTEXT* context, void* owner, float creationTime);
    // Throws EXCEPTION "FLASHLIGHT : Init Failed" when the maker makes no lamp.
    FLASHLIGHT(HOSTCONTEXT* context, void* owner, float creationTime, LampMaker makeLamp);
    ~FLASHLIGHT() override;

    void Deactivate(float time) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    bool CanUse(float, const kvVector3&, const kvVector3&, std::uint32_t) override { return false; }

    FLASHLIGHTMOD* GetLamp() const { return lamp.get(); }
    bool IsOn() const { return on != 0; }
    static std::unique_ptr<FLASHLIGHTMOD> MakeLamp(HOSTCONTEXT* context);

private:
    std::unique_ptr<FLASHLIGHTMOD> lamp;
    BYTE on = 0;
};
