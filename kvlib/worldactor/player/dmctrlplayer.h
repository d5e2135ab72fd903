// The offline player: the local controller of a world without a server (the offline
// client makes it, kind 20 of the actor factory, from a 43-byte spawn record) with its
// own small inventory. CTRLSRVPLAYER derives from it.
//
// The spawn record: byte 1 the character definition id, the zero-terminated name from
// byte 2, byte 42 non-zero when the player takes the session's own station number as
// its id. The player starts on a spawn point of group 10 (raised off the floor), else
// on a random start position; a world with neither cannot have it ("World Has No
// StartPos").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/hostcontext.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/standin.h"

class DMINVENTORY;

class DMCTRLPLAYER : public BASECTRLPLAYER, public STANDIN {
public:
    static constexpr std::size_t SpawnRecordSize = 43;
    static constexpr std::uint16_t NetworkClass = 1;
    static constexpr BYTE Category = 19;
    static constexpr std::uint16_t OwnTypeMask = 0x4044;  // on top of the controller's
    static constexpr BYTE InventorySlots = 64;
    static constexpr int SpawnGroup = 10;
    static constexpr float InitialYaw = 180.0f;  // the control yaw the view starts from
    static constexpr std::int16_t InitialHealth = 100;  // each of head, torso and legs

    // (context, actor id, spawn record, creation time, 1). Throws EXCEPTION "World Has No
    // StartPos" when the context's world has no place to start; the input object is then
    // unregistered again and nothing is left behind.
    DMCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time, std::int32_t flag);
    ~DMCTRLPLAYER() override;
    DMCTRLPLAYER(const DMCTRLPLAYER&) = delete;
    DMCTRLPLAYER& operator=(const DMCTRLPLAYER&) = delete;

    // Its own ids, then the controller's.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    // World objects that message the player actor reach the same table.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;
    bool OnUpdateMessage(NETMESSAGE* message) override;
    // The HUD sees the frame's typed keys before the controller reads its input.
    BYTE OnInput() override;

    DMINVENTORY* GetInventory() const { return inventory.get(); }
    bool IsNetworked() const { return networked; }
    // In the actor table of the context's world (AddToWorld).
    bool IsInWorld() const { return listedIn && context && listedIn == context->worldManager; }

protected:
    // For a class built on this one: the name its records are kept under. The BASEPLAYER
    // part is built by the most derived class.
    DMCTRLPLAYER(const char* className, HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record,
                 float time, std::int32_t flag);
    // The answers both variants give the same way: 147 the player's number, 164 the zoom.
    bool ReportPlayerNumber(std::int32_t size, void* data);
    bool TakeZoom(std::int32_t size, const void* data);

    bool networked = false;  // the context has a session manager

private:
    // The construction steps after the controller part; throws on failure.
    void Build(STANDINRECORD record);
    // What the construction made, given back when it fails half-way.
    void Dismantle();
    bool ScriptEvent(std::int32_t size, const void* data);

    std::unique_ptr<DMINVENTORY> inventory;
};
