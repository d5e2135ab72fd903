// Mine items lay a mine on the surface in front of the player through the world-actor
// factory (the laser, movement and time mines are shots); injectors apply their
// ammunition's damage record to the user or to a target within reach, and the Damage
// rows decide what that does. Made with (context, owner, creation time, type id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "worldactor/weapon/useitems.h"

class MINEITEM : public USEITEM {
public:
    static constexpr float Reach = 50.0f;
    static constexpr float PlacementGap = 1.0f;  // outside a server
    static constexpr float RecordReserve = 50.0f;
    static constexpr std::uint32_t TraceContents = 0x43;

    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    // Finds the surface within reach in front of the owner; without one, no mine.
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;

    std::int32_t GetMineType() const { return mineType; }
    const kvVector3& GetPlacement() const { return placement; }
    const kvVector3& GetSurfaceNormal() const { return surfaceNormal; }
    float GetLastPlacementTime() const { return lastPlacementTime; }

protected:
    MINEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, std::int32_t mineType);

    std::int32_t mineType = 0;
    kvVector3 placement{0, 0, 0};
    kvVector3 surfaceNormal{0, 0, 0};
    float lastPlacementTime = 0.0f;
};

class LASERMINES : public MINEITEM {
public:
    static constexpr std::int32_t MineType = 35;
    LASERMINES(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

class MOVEMENTMINES : public MINEITEM {
public:
    static constexpr std::int32_t MineType = 50;
    MOVEMENTMINES(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

class TIMEMINES : public MINEITEM {
public:
    static constexpr std::int32_t MineType = 51;
    TIMEMINES(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

class INJECTORTOOL : public USEITEM {
public:
    // The DoT type whose strength the injector does not scale.
    static constexpr std::uint16_t UnscaledDot = 4030;
    static constexpr BYTE InjectionHeight = 19;
    static constexpr std::int32_t AggressivePush = 10;

    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    bool PrepareShot(kvTransform* shot, const kvVector3& origin, kvVector3* angles, bool aiming) override;
    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;

    bool IsSelfOnly() const { return selfOnly != 0; }
    bool IsOnSelf() const { return onSelf != 0; }
    // The reach within which a target may be injected, in world units.
    float GetReach() const;

protected:
    INJECTORTOOL(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, bool selfOnly);

    BYTE selfOnly = 0;
    BYTE onSelf = 0;
};

class ENERGYINJECTOR : public INJECTORTOOL {
public:
    ENERGYINJECTOR(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

class PROTECTIONINJECTOR : public INJECTORTOOL {
public:
    PROTECTIONINJECTOR(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

class PURGATIONINJECTOR : public INJECTORTOOL {
public:
    PURGATIONINJECTOR(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};
