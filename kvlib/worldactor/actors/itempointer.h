// The item pointer: which world object lies under the cross-hair of a controller's eye.
// The controllers ask it every frame (Pick) and hand it the eye at each pre-render, which
// refreshes the pointed actor's record and hands it to the local player's HUD. The line
// is the least of it: along the eye's forward direction, stopped by the world's geometry,
// to the nearest world actor whose box it crosses; the world-actor area's own work
// replaces that (the actors' own say on whether the line stops on them) behind the same
// operations.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "iface/ifaceauxwindow.h"

class BASEWORLDACTOR;
struct HOSTCONTEXT;

class ITEMPOINTER {
public:
    // How far the line reaches: farther than any room of a world is deep, so whatever the
    // player sees ahead can be pointed at; the world-actor area's picker uses the same.
    static constexpr float Reach = 6000.0f;
    // Actors that are not drawn are not pointed at.
    static constexpr std::uint16_t HiddenMask = 0x2000;

    ITEMPOINTER(HOSTCONTEXT* context, BASEWORLDACTOR* owner);
    ITEMPOINTER(const ITEMPOINTER&) = delete;
    ITEMPOINTER& operator=(const ITEMPOINTER&) = delete;

    // The world actor under the cross-hair of the eye (camera to world: the line runs along
    // its forward vector from its translation), never the owner; null when the line reaches
    // nothing but geometry, or there is no world. The mode is the controller's pointer mode.
    BASEWORLDACTOR* Pick(const kvTransform& eye, std::uint8_t mode, float time);
    // Picks, refreshes the pointed actor's record and, when the owner is the context's
    // local player, hands it to the owner as the HUD's target (message 4001) - a record
    // with actor id -1 when nothing that has a name is pointed at, which ends the target.
    // True when an actor was hit (a nameless one is not pointed at all the same).
    bool UpdatePointedActor(const kvTransform& eye, std::uint8_t mode, float time);
    // Once per drawn frame: the update above.
    void PreRender(const kvTransform& eye, std::uint8_t mode, float time);
    // Forgets what was pointed at and where the line hit.
    void Reset();

    HOSTCONTEXT* GetContext() const { return context; }
    BASEWORLDACTOR* GetOwner() const { return owner; }
    // What the last pre-render pointed at, looked up again by id: null when nothing was
    // or the actor has left the world since.
    BASEWORLDACTOR* GetPointed() const;
    std::uint32_t GetPointedId() const { return pointedId; }
    float GetPointTime() const { return pointTime; }
    std::uint8_t GetMode() const { return mode; }
    // Where the last pick's line stopped (on an actor's box or the geometry); unchanged
    // by a pick that reached nothing.
    bool HasHit() const { return hasHit; }
    const kvVector3& GetHitPosition() const { return hitPosition; }
    // The pointed actor's record as the last update left it.
    const AUXTARGETINFO& GetRecord() const { return record; }
    std::int32_t GetHostility() const { return hostility; }

    // The questions asked and the message sent.
    static constexpr std::uint32_t MsgName = 1001;       // 8 bytes: the name's pointer
    static constexpr std::uint32_t MsgCharInfo = 1013;   // the 48-byte character information
    static constexpr std::uint32_t MsgHostility = 4000;  // 1 byte
    static constexpr std::uint32_t MsgCharacterId = 190; // 4 bytes
    static constexpr std::uint32_t MsgCharSystem = 108;  // {u16 sub-command, ...}, 16 bytes
    static constexpr std::uint16_t SubInTeam = 168;      // the id at 4
    static constexpr std::uint32_t MsgNpcFlag = 67;      // 1 byte
    static constexpr std::uint32_t MsgStatus = 66;       // the 56-byte status record
    static constexpr std::uint32_t MsgHealth = 48;       // {i32, i32}
    static constexpr std::uint32_t MsgHudTarget = 4001;
    static constexpr std::int32_t NonPlayerKind = 31;
    // Seconds between two character checks of the same target, and between renewals of
    // the point time.
    static constexpr float CheckInterval = 2.0f;
    static constexpr float PointRenewal = 1.5f;

private:
    bool OwnerIsLocalPlayer() const;
    // The owner's message operation: the controller's own when it has one.
    bool AskOwner(std::uint32_t code, std::int32_t size, void* data);
    void CheckCharacter(BASEWORLDACTOR* actor, float time);
    void TakeStatus(BASEWORLDACTOR* actor, bool full);
    void Clear(float time);
    void Send();
    void Remember(BASEWORLDACTOR* actor, float time);

    HOSTCONTEXT* context;
    BASEWORLDACTOR* owner;
    bool pointing = false;
    std::uint32_t pointedId = 0;
    float pointTime = 0.0f;
    std::uint8_t mode = 0;
    bool hasHit = false;
    kvVector3 hitPosition{0, 0, 0};
    AUXTARGETINFO record;
    std::int32_t hostility = 0;
    float checkTime = 0.0f;
    // Whose character the flags describe: a new target is checked at once.
    std::int32_t checkedId = -1;
};
