// The controlled player of an online world: the world client makes it (kind 22 of the
// actor factory, a 40-byte record of zeros) before it knows who the player is. It stays
// put until the character information arrives (local message 167), which places it and
// allows it to move; from then on the controller's movement updates tell the server how
// it moves.
//
// The client sets its id to the session's connection id; the updates go under that id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "worldactor/player/dmctrlplayer.h"

class WORLDCTRLPLAYER : public BASECTRLPLAYER, public STANDIN {
public:
    static constexpr std::size_t SpawnRecordSize = 40;
    static constexpr std::uint16_t NetworkClass = 22;
    static constexpr BYTE Category = 19;
    static constexpr std::uint16_t OwnTypeMask = 0x4044;
    static constexpr std::int16_t InitialHealth = 100;
    // [26][u16 id & 0x3FF]: the character information has arrived.
    static constexpr BYTE InitialisedType = 26;
    static constexpr BYTE InitialisedSendByte = 255;
    static constexpr std::size_t CharacterRecordSize = 69;

    // (context, actor id, record, creation time, 1); the record is not read.
    WORLDCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                    std::int32_t flag);
    ~WORLDCTRLPLAYER() override;
    WORLDCTRLPLAYER(const WORLDCTRLPLAYER&) = delete;
    WORLDCTRLPLAYER& operator=(const WORLDCTRLPLAYER&) = delete;

    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;
    BYTE OnInput() override;
    // Dying and coming back where the server decides.
    void Die(DAMAGEINFO* killer) override;
    using BASECTRLPLAYER::Respawn;
    void Respawn(const RESPAWNRECORD* record) override;

    // Set when the character information has arrived; the self-driving player reads it.
    bool IsInitialised() const { return initialised; }
    bool IsNetworked() const { return networked; }
    // In the actor table of the context's world (AddToWorld).
    bool IsInWorld() const { return listedIn && context && listedIn == context->worldManager; }
    std::uint32_t GetCharacterValue() const { return characterValue; }
    BYTE GetReadyValue() const { return readyValue; }

protected:
    // For a class built on this one; the BASEPLAYER part is built by the most derived class.
    WORLDCTRLPLAYER(const char* className, HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record,
                    float time, std::int32_t flag);
    void SetReadyValue(BYTE value) { readyValue = value; }

    // Not before the character information: until then the player stands where the
    // world's loading put it, at a start position of the world with a random heading.
    bool StandsWhereServerHasIt() const override { return initialised; }

private:
    void Build(const char* name);
    void Dismantle();
    bool ChangeWeaponMessage(std::int32_t size, const void* data);
    bool TakeCharacterInfo(std::int32_t size, const void* data);
    bool TakeCharacterSystemInfo(std::int32_t size, void* data);
    bool TakeReady(std::int32_t size, void* data);
    // 183 to the character system: false when it did not answer.
    bool AskAnnounce(std::uint32_t selector, std::uint32_t entry, std::int32_t* value, std::int32_t* rank);
    // The mean of the character system's standing values; none when it has none.
    std::optional<double> AverageStanding();
    void AnnounceFactionRanks();
    void AnnounceFirstShow();
    bool ReportPlayerNumber(std::int32_t size, void* data);
    bool TakeZoom(std::int32_t size, const void* data);

    bool initialised = false;
    bool networked = false;
    std::uint32_t characterValue = 0;  // the u32 at 39 of the character information
    BYTE readyValue = 0;
};
