// The locally controlled player until the full players land: a moving player that the
// client screens drive through its CTRLACTOR part. It turns the bound movement keys
// into control bits, takes the client's view and placement messages, keeps the last
// HUD text it was sent and gives the engine camera its eye. The world manager's frame
// moves it. It records its constructor's arguments as the factory's stand-ins do.
//
// The keys are read as an input object of the host (registered while it lives): the
// host's dispatch clears the frame's key states before the screens run their frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/movingplayer.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/standin.h"

// World-actor message: 12 bytes, answered with the position.
constexpr std::uint32_t WAMSG_POSITION = 10;

class DMCTRLPLAYER : public MOVINGPLAYER, public CTRLACTOR, public INPUTOBJECT, public STANDIN {
public:
    // The type id a receiver creates the player's replica with.
    static constexpr std::uint16_t NetworkClass = 22;
    static constexpr int EscapeKey = 27;

    // (context, actor id, creation record, creation time, 1); the record is not read.
    DMCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time, std::int32_t flag);
    ~DMCTRLPLAYER() override;
    DMCTRLPLAYER(const DMCTRLPLAYER&) = delete;
    DMCTRLPLAYER& operator=(const DMCTRLPLAYER&) = delete;

    // INPUTOBJECT: the held movement keys become control bits; Escape is remembered for
    // the next frame.
    BYTE OnInput() override;

    // BASEWORLDACTOR
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;
    // The eye: the position raised by the eye height, looking along pitch and yaw
    // (camera to world, the camera looking down its -Z).
    bool GetPlacement(kvTransform* out) override;
    // Also the CTRLACTOR query.
    void* QueryInterface(std::uint32_t kind) override;

    // CTRLACTOR
    bool PostFrame(float unused, float time) override;  // false once Escape was typed
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    bool AddToWorld() override { return inWorld = true; }
    bool RemoveFromWorld() override {
        inWorld = false;
        return true;
    }
    bool MakeCurrent() override { return started = true; }
    bool IsCurrent() const override { return started; }
    bool PreFrame(float, float) override { return true; }  // the keys are read in OnInput

    bool IsInWorld() const { return inWorld; }
    const std::string& GetLastHudText() const { return lastHudText; }
    std::int32_t GetLastHudKind() const { return lastHudKind; }
    std::int32_t GetHudTextCount() const { return hudTextCount; }

protected:
    // For the players that walk as this one does: the name their records are kept under.
    DMCTRLPLAYER(const char* className, HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record,
                 float time, std::int32_t flag);
    // Moves the player there and takes it as the last place known to be free.
    void Place(const kvVector3& where);

private:

    bool started = false;
    bool inWorld = false;
    bool walking = false;  // the walk toggle
    bool escapeTyped = false;
    std::string lastHudText;
    std::int32_t lastHudKind = 0;
    std::int32_t hudTextCount = 0;
};
