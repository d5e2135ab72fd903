// The one record of state every HUD window shares: the HUD time, the local player's
// status values and character information, the chat channel, a few flags, and the
// contacts: the players around the local player with their player-list membership and,
// for team and clan mates, their status. The HUD root makes it, refreshes it from its
// drawing step and sets g_SharedHudState; the windows read and set its fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "worldactor/player/lstplayer.h"

class BASEWORLDACTOR;
class CTRLACTOR;
struct HOSTCONTEXT;

// The character information record a player actor answers to message 1013 (48 bytes);
// the offsets are the ones the player's answer writes.
struct HUDCHARINFO {
    BASEWORLDACTOR* requester = nullptr;
    const char* name = nullptr;  // the actor's own text; none when unknown
    std::int32_t reserved = 0;   // not written by the answer
    std::int32_t clanId = 0;
    std::int32_t clanRank = 0;
    std::int32_t faction = 0;
    std::int32_t extraFaction = 0;
    std::int32_t level = 0;
    std::int8_t spiritlight = 0;
    std::uint8_t secondRank = 0;
    std::uint8_t combatRank = 0;
    std::uint8_t flag = 0;
    std::uint8_t padding[4] = {};
};
static_assert(sizeof(void*) != 8 || sizeof(HUDCHARINFO) == 48, "the record of message 1013 is 48 bytes");
static_assert(offsetof(HUDCHARINFO, name) == 8 && offsetof(HUDCHARINFO, clanId) == 20 &&
              offsetof(HUDCHARINFO, clanRank) == 24 && offsetof(HUDCHARINFO, faction) == 28 &&
              offsetof(HUDCHARINFO, extraFaction) == 32 && offsetof(HUDCHARINFO, level) == 36 &&
              offsetof(HUDCHARINFO, spiritlight) == 40 && offsetof(HUDCHARINFO, secondRank) == 41 &&
              offsetof(HUDCHARINFO, combatRank) == 42 && offsetof(HUDCHARINFO, flag) == 43);

// One player around the local player, as the last contact refresh found it. It keeps
// copies only, so a window may read it after the actor has left the world.
struct HUDCONTACT {
    static constexpr std::size_t NameSize = 64;  // 63 characters and the terminator

    std::int32_t playerId = 0;  // above 0
    char name[NameSize] = {};   // the actor's name (message 1001), cut to 63 characters
    std::int32_t actorId = 0;
    std::uint16_t actorClass = 0;  // the actor's type mask
    std::uint8_t flags = 0;        // bit n: in player list n (0 team, 1 direct partners, 3 ignored)
    std::int32_t extraFaction = 0;
    std::int32_t clanId = 0;
    std::int32_t faction = 0;
    // From the actor's status query (message 66), for team and clan mates.
    std::uint8_t status = 0;
    std::int32_t statusValue1 = -1;  // -1 until known
    std::int32_t statusValue2 = -1;
    // From the character information record.
    std::uint8_t secondRank = 0;
    std::uint8_t combatRank = 0;
    std::uint8_t flag = 0;  // 0 or 1
    std::vector<LSTSTATUSENTRY> elements;
    std::array<std::uint8_t, 8> summary{};
    std::uint32_t summaryCount = 0;
};

class SharedHudState {
public:
    static constexpr float ContactRefreshInterval = 1.5f;
    static constexpr std::int32_t DefaultIdCapacity = 128;
    static constexpr int ListCount = 4;  // the player lists a contact's flags hold

    // Controller and actor messages the refresh asks.
    static constexpr std::uint32_t MsgCharQuery = 108;   // {u16 sub-command, ...}
    static constexpr std::uint16_t SubListEntry = 149;   // 24 bytes: list at 2, index at 3, u32 id out at 8
    static constexpr std::uint16_t SubListCount = 167;   // 4 bytes: list at 2, count out at 3
    static constexpr std::uint32_t MsgNearbyIds = 131;   // 16 bytes: id array, i32 capacity at 8 (count out)
    static constexpr std::uint32_t MsgStatusValues = 186;  // 10 bytes out: three i16, u16 health, u16 maximum
    static constexpr std::uint32_t ActorQueryKind = 3;   // the controller's query for the player's actor
    static constexpr std::uint32_t MsgActorStatus = 66;  // an LSTSTATUSRECORD
    static constexpr std::uint32_t MsgPlayerId = 190;    // 4 bytes out
    static constexpr std::uint32_t MsgName = 1001;       // 8 bytes out: the name's pointer
    static constexpr std::uint32_t MsgCharInfo = 1013;   // a HUDCHARINFO

    SharedHudState() = default;
    ~SharedHudState() = default;
    SharedHudState(const SharedHudState&) = delete;
    SharedHudState& operator=(const SharedHudState&) = delete;

    // Back to the state of a new HUD, asking the controller and the context's world
    // manager from now on (either may be null: nothing is asked of it).
    void Init(HOSTCONTEXT* context, CTRLACTOR* controller);
    // Sets the HUD time; at least 1.5 s after the last contact refresh also the status
    // values, the own information and the contacts.
    void Refresh(float time);
    // Whether the player is in the list: by a contact's flags, else by asking the
    // controller; false when it does not answer.
    bool IsInPlayerList(std::int32_t playerId, std::int32_t list) const;
    void FreeContacts();

    float hudTime = 0.0f;
    float lastContactRefresh = 0.0f;
    std::int32_t idCapacity = DefaultIdCapacity;
    std::uint8_t beltFolded = 0;
    std::vector<HUDCONTACT> contacts;
    std::array<std::int16_t, 3> statusValues{0, 0, 0};
    std::uint16_t health = 1;
    std::uint16_t maxHealth = 1;  // never 0
    HUDCHARINFO ownInfo;
    std::int32_t chatChannel = 1;
    std::int32_t chatListValue = 0;
    std::uint8_t death = 0;
    std::uint8_t respawnThroughServer = 0;

private:
    void RefreshStatusValues();
    void RefreshOwnInfo();
    // The ids of the actors around the player, at most the capacity.
    std::vector<std::int32_t> AskNearbyIds() const;
    // Whether the controller's list holds the player; false without an answer.
    bool ListHolds(std::int32_t list, std::int32_t playerId) const;
    // A contact of the actor, or false when it is no player or has no name.
    bool MakeContact(BASEWORLDACTOR* actor, HUDCONTACT* contact) const;
    void AskCharInfo(BASEWORLDACTOR* actor, HUDCONTACT* contact) const;
    void AskStatus(BASEWORLDACTOR* actor, HUDCONTACT* contact) const;

    HOSTCONTEXT* context = nullptr;
    CTRLACTOR* controller = nullptr;
};

// The HUD's one record; the HUD root sets it while it exists.
extern SharedHudState* g_SharedHudState;
