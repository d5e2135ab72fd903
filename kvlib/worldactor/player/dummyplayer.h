// A self-driving online player: it walks the world's ground path graph from node to node,
// turns towards random headings, now and then activates slots, moves items, asks for
// items, presses shoot and use, and asks for a change to a random world. The factory makes
// it for kind 44 with a 40-byte record that holds the character name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gamebase/pathroute.h"
#include "worldactor/player/worldctrlplayer.h"

class DUMMYWORLDCTRLPLAYER : public WORLDCTRLPLAYER {
public:
    static constexpr std::uint16_t NetworkClass = 44;
    static constexpr int GroundGraph = 2;
    static constexpr float TurnRate = 100.0f;   // degrees a second
    static constexpr float WalkSpeed = 60.0f;   // units a second
    static constexpr float ActionInterval = 1.6f;
    static constexpr float ActionsHidden = 100000.0f;  // after 201 with show clear
    static constexpr float FrozenStep = 2.0f;          // steps this long do not count down
    static constexpr std::int32_t CharSysItemCount = 53;  // 8 bytes, i32 count at 4
    static constexpr BYTE ItemGrantSendByte = 40;

    // (context, actor id, 40-byte record with the name, creation time, 1).
    DUMMYWORLDCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                         std::int32_t flag);
    ~DUMMYWORLDCTRLPLAYER() override;
    DUMMYWORLDCTRLPLAYER(const DUMMYWORLDCTRLPLAYER&) = delete;
    DUMMYWORLDCTRLPLAYER& operator=(const DUMMYWORLDCTRLPLAYER&) = delete;

    // The route exists only while the player is in the world.
    bool AddToWorld() override;
    bool RemoveFromWorld() override;
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    // The wandering step in place of the input-driven one.
    void Control(float time, float dt) override;
    // The actor's own angles; no input is involved.
    void GetAngles(float out[3]) override;

    const PATHROUTE* GetRoute() const { return route.get(); }
    float GetTargetHeading() const { return targetHeading; }
    bool HasTarget() const { return hasTarget; }
    const kvVector3& GetTargetPoint() const { return targetPoint; }
    float GetWorldChangeTimer() const { return worldChangeTimer; }
    float GetActionTimer() const { return actionTimer; }

private:
    void Walk(float dt);
    bool TakeStep();  // towards a random heading; a resulting node becomes the target
    void RandomAction();
    void RequestWorldChange();
    std::int32_t ItemCount();
    void MoveItem(BYTE sourceKind, std::uint16_t sourcePosition, BYTE destinationKind,
                  std::uint16_t destinationPosition);

    std::unique_ptr<PATHROUTE> route;
    float headingTime = 0.0f;
    float targetHeading = 0.0f;
    bool hasTarget = false;
    kvVector3 targetPoint{0, 0, 0};
    float worldChangeTimer = 0.0f;
    float actionTimer = ActionInterval;
};
